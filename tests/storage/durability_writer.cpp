// A child for the durability test: stores solves as fast as it can and prints
// "id time" for each one the database acknowledged, until it is killed.
#include "storage/database_manager.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    DatabaseManager db(QString::fromLocal8Bit(argv[1]), QStringLiteral("timer"));
    const long long first = std::atoll(argv[2]);
    for (long long n = first;; ++n) {
        SolveData solve;
        solve.timestamp = 1.7e9 + static_cast<double>(n);
        solve.time_ms = n;
        solve.scramble = QStringLiteral("R U R' U'");
        const int64_t id = db.add_solve(solve);
        std::printf("%lld %lld\n", static_cast<long long>(id), n);
        std::fflush(stdout);
    }
}
