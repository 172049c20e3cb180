#include "tools/rotation_debug_worker.h"

#include "puzzle/nxn_cube_model.h"
#include "domain/cube_colors.h"

#include <exception>
#include <set>

namespace {

const QString RULE = QString(60, QLatin1Char('='));
const QStringList FACES = {"R", "L", "U", "D", "F", "B"};
const QStringList SUFFIXES = {"", "'", "2"};

QStringList eighteen(const QString& prefix, const QString& infix, bool lower = false)
{
    QStringList moves;
    for (const QString& face : FACES) {
        for (const QString& suffix : SUFFIXES)
            moves << prefix + (lower ? face.toLower() : face) + infix + suffix;
    }
    return moves;
}

QString check_name(int check)
{
    static const char* const names[] = {"Periodicity", "Independence", "Invertibility"};
    return QString::fromLatin1(names[check]);
}

}  // namespace

RotationDebugWorker::RotationDebugWorker(QList<int> sizes, QObject* parent)
    : QThread(parent),
      sizes_(std::move(sizes)),
      turn_([](NxNCubeModel& cube, const QString& move) { cube.apply_move(move); })
{
}

RotationDebugWorker::~RotationDebugWorker()
{
    abort();
    wait();
}

QStringList RotationDebugWorker::moves_for_size(int n)
{
    QStringList moves = eighteen(QString(), QString());
    if (n >= 3)
        moves << eighteen(QString(), QStringLiteral("w")) << eighteen(QString(), QString(), true);
    for (int k = 2; n >= 4 && k <= n - 1; ++k)
        moves << eighteen(QString::number(k), QString());
    for (int k = 3; n >= 5 && k <= n - 1; ++k)
        moves << eighteen(QString::number(k), QStringLiteral("w"));
    if (n == 3) {
        for (const QString& slice : {QStringLiteral("M"), QStringLiteral("E"), QStringLiteral("S")}) {
            for (const QString& suffix : SUFFIXES)
                moves << slice + suffix;
        }
    }
    for (const QString& axis : {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}) {
        for (const QString& suffix : SUFFIXES)
            moves << axis + suffix;
    }
    return moves;
}

QList<int> RotationDebugWorker::allowed_indices(int n, const QString& move_text) const
{
    const ParsedMove move = NxNCubeModel::parse_move(move_text);
    const int nn = n * n;
    std::set<int> allowed;
    auto all = [&] {
        for (int k = 0; k < 6 * nn; ++k)
            allowed.insert(k);
    };
    if (move.depth == ParsedMove::ROTATION) {
        all();
    } else if (move.depth == ParsedMove::SLICE) {
        if (n == 3)
            all();
    } else {
        constexpr int U = 0, L = 1, F = 2, R = 3, B = 4, D = 5;
        const int face = NxNCubeModel::FACE_INDEX.value(move.base, -1);
        auto at = [&](int f, int row, int column) { return f * nn + row * n + column; };
        auto layer = [&](int d) {
            const int i = d - 1;
            const int last = n - 1 - i;
            for (int t = 0; t < n; ++t) {
                switch (face) {
                case U: for (int f : {F, L, B, R}) allowed.insert(at(f, i, t)); break;
                case D: for (int f : {F, R, B, L}) allowed.insert(at(f, last, t)); break;
                case R:
                    for (int f : {U, F, D}) allowed.insert(at(f, t, last));
                    allowed.insert(at(B, t, i));
                    break;
                case L:
                    for (int f : {U, F, D}) allowed.insert(at(f, t, i));
                    allowed.insert(at(B, t, last));
                    break;
                case F:
                    allowed.insert(at(U, last, t));
                    allowed.insert(at(R, t, i));
                    allowed.insert(at(D, i, t));
                    allowed.insert(at(L, t, last));
                    break;
                case B:
                    allowed.insert(at(U, i, t));
                    allowed.insert(at(L, t, i));
                    allowed.insert(at(D, last, t));
                    allowed.insert(at(R, t, last));
                    break;
                default: break;
                }
            }
            if (d == 1) {
                for (int k = 0; k < nn; ++k)
                    allowed.insert(face * nn + k);
            }
        };
        if (face >= 0) {
            if (move.wide) {
                for (int d = 1; d <= std::min(move.depth, n); ++d)
                    layer(d);
            } else {
                layer(move.depth);
            }
        }
    }
    return QList<int>(allowed.begin(), allowed.end());
}

QString RotationDebugWorker::check_move(int n, const QString& move, Check check)
{
    const QString tag = QStringLiteral("[%1x%1] ").arg(n);
    try {
        const ParsedMove parsed = NxNCubeModel::parse_move(move);
        if (!parsed.is_move())
            return {};
        NxNCubeModel cube(n, STANDARD_CUBE_COLORS);  // runs on the worker
        switch (check) {
        case Check::Periodicity: {
            const int repetitions = std::abs(parsed.turn_count) == 2 ? 2 : 4;
            for (int k = 0; k < repetitions; ++k)
                turn_(cube, move);
            if (!cube.is_solved())
                return tag + QStringLiteral("Periodicity FAIL: %1 x%2 != solved").arg(move).arg(repetitions);
            return {};
        }
        case Check::Independence: {
            const QStringList before = cube.state;
            turn_(cube, move);
            const QList<int> allowed = allowed_indices(n, move);
            const std::set<int> allowed_set(allowed.begin(), allowed.end());
            QStringList offending;
            for (int k = 0; k < before.size() && offending.size() < 10; ++k) {
                if (cube.state.at(k) != before.at(k) && !allowed_set.count(k))
                    offending << QString::number(k);
            }
            if (!offending.isEmpty())
                return tag + QStringLiteral("Independence FAIL: %1 - Unexpected sticker changes at indices: [%2]")
                                 .arg(move, offending.join(QStringLiteral(", ")));
            return {};
        }
        case Check::Invertibility: {
            const QString inverse = NxNCubeModel::invert_move(move);
            if (inverse.isEmpty())
                return {};
            turn_(cube, move);
            turn_(cube, inverse);
            if (!cube.is_solved())
                return tag + QStringLiteral("Invertibility FAIL: %1 + %2 != solved").arg(move, inverse);
            return {};
        }
        }
    } catch (const std::exception& e) {
        return tag + QStringLiteral("%1 ERROR: %2 - %3")
                         .arg(check_name(static_cast<int>(check)), move, QString::fromUtf8(e.what()));
    }
    return {};
}

void RotationDebugWorker::run_checks(int n, const QStringList& moves, Check check, int& done)
{
    for (const QString& move : moves) {
        if (aborted_)
            return;
        const QString failure = check_move(n, move, check);
        if (failure.isEmpty()) {
            ++passed_;
        } else {
            ++failed_;
            errors_ << failure;
            emit log_message(QStringLiteral("      ❌ ") + failure);
        }
        ++done;
        emit progress_updated(done, total_);
    }
}

void RotationDebugWorker::run()
{
    try {
        total_ = 0;
        for (int n : sizes_)
            total_ += 3 * static_cast<int>(moves_for_size(n).size());
        emit log_message(RULE);
        emit log_message(QStringLiteral("🧪 Rotation Debugger - Starting Tests"));
        emit log_message(RULE);
        emit log_message(QString());
        int done = 0;
        for (int n : sizes_) {
            if (aborted_) {
                emit log_message(QStringLiteral("⚠️ Test aborted by user"));
                break;
            }
            const QStringList moves = moves_for_size(n);
            emit log_message(QStringLiteral("📦 Testing %1x%1x%1 Cube").arg(n));
            emit log_message(QString(40, QLatin1Char('-')));
            emit log_message(QStringLiteral("   Generated %1 moves to test").arg(moves.size()));
            emit log_message(QString());
            emit log_message(QStringLiteral("   [A] 4-Cycle Test (Periodicity)"));
            run_checks(n, moves, Check::Periodicity, done);
            emit log_message(QStringLiteral("   [B] Independence Test (Layer Isolation)"));
            run_checks(n, moves, Check::Independence, done);
            emit log_message(QStringLiteral("   [C] Invertibility Test"));
            run_checks(n, moves, Check::Invertibility, done);
            emit log_message(QString());
        }
        log_summary();
        emit test_finished(failed_ == 0,
                           QStringLiteral("Passed: %1, Failed: %2").arg(passed_).arg(failed_));
    } catch (const std::exception& e) {
        emit log_message(QStringLiteral("❌ Critical Error: ") + QString::fromUtf8(e.what()));
        emit test_finished(false, QStringLiteral("Critical error: ") + QString::fromUtf8(e.what()));
    }
}

void RotationDebugWorker::log_summary()
{
    emit log_message(RULE);
    emit log_message(QStringLiteral("📊 Test Summary"));
    emit log_message(RULE);
    emit log_message(QStringLiteral("   Total Tests: %1").arg(total_));
    emit log_message(QStringLiteral("   ✅ Passed: %1").arg(passed_));
    emit log_message(QStringLiteral("   ❌ Failed: %1").arg(failed_));
    if (errors_.isEmpty())
        return;
    emit log_message(QString());
    emit log_message(QStringLiteral("❌ Failed Tests Details:"));
    for (int k = 0; k < std::min<qsizetype>(50, errors_.size()); ++k)
        emit log_message(QStringLiteral("   • ") + errors_.at(k));
    if (errors_.size() > 50)
        emit log_message(QStringLiteral("   ... and %1 more errors").arg(errors_.size() - 50));
}
