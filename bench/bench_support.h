#pragma once

// Shared by the benchmarks that need a large history or a QApplication.
#include "domain/solve_data.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace bench {

// Times around 12 s, 1 % DNF, every solve in one session.
inline std::vector<SolveData> generated_solves(int64_t count, const QString& session, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> time(12000.0, 2000.0);
    std::vector<SolveData> rows(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        SolveData& s = rows[static_cast<size_t>(i)];
        s.timestamp = 1.6e9 + static_cast<double>(i) * 60.0;
        s.time_ms = std::max<int64_t>(3000, static_cast<int64_t>(time(rng)));
        s.penalty = i % 100 == 0 ? Penalty::DNF : Penalty::NONE;
        s.scramble = QStringLiteral("R U R' U' F2 D L2 B' R2 U2 F' L D2 R' B U' F2 L' D R2 B'");
        s.session_name = session;
    }
    return rows;
}

// A 1 ms heartbeat on the GUI thread: the longest wait between two beats is
// how long a window would not answer while work runs elsewhere.
class GuiHeartbeat {
public:
    GuiHeartbeat()
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ms_ = std::max(longest_ms_, static_cast<double>(beat_.nsecsElapsed()) / 1e6);
            beat_.restart();
        });
    }
    void start()
    {
        beat_.start();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longest_gap_ms() const { return longest_ms_; }

private:
    QElapsedTimer beat_;
    QTimer timer_;
    double longest_ms_ = 0.0;
};

// Runs the registered benchmarks inside an offscreen QApplication.
inline int run_with_qt(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
