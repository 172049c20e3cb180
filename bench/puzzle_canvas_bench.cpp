// Painting the special puzzles' canvas, still and in the middle of a turn, and
// one step of its live animation.
#include "render/puzzle_3d_canvas.h"
#include "settings/settings_manager.h"

#include <QApplication>
#include <QImage>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

const char* scramble_of(const QString& type)
{
    if (type == QLatin1String("square1"))
        return "(1,0) / (-3,3) / (2,-1) / (0,-3) / (-2,1) / (3,0) / (-1,2)";
    if (type == QLatin1String("pyraminx"))
        return "U L' B R' U' B L R' u' l b";
    return "R L' U B' R' U' L B R'";
}

// One repaint into an image of the given side (the timer screen's preview is
// about 200 px, graphic mode's canvas larger).
void BM_PaintPuzzle(benchmark::State& state, const char* type, const char* move, int side,
                    double gap)
{
    SettingsManager::instance().puzzle_piece_gaps[QString::fromLatin1(type)] = gap;
    Puzzle3DCanvas canvas(QString::fromLatin1(type));
    canvas.resize(side, side);
    canvas.model().apply_scramble(QString::fromLatin1(scramble_of(canvas.puzzle_type())));
    if (move)
        canvas.set_animation_state(QString::fromLatin1(move), 0.5);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(QStringLiteral("%1 faces").arg(canvas.painted_faces().size()).toStdString());
    SettingsManager::instance().puzzle_piece_gaps[QString::fromLatin1(type)] = 0.0;
}
BENCHMARK_CAPTURE(BM_PaintPuzzle, skewb_still, "skewb", nullptr, 200, 0.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPuzzle, skewb_turning_R, "skewb", "R", 200, 0.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPuzzle, square1_still, "square1", nullptr, 200, 0.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPuzzle, square1_turning_slice, "square1", "/", 200, 0.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPuzzle, square1_still_gaps_600, "square1", nullptr, 600, 0.1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPuzzle, pyraminx_still, "pyraminx", nullptr, 200, 0.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPuzzle, pyraminx_turning_U, "pyraminx", "U", 200, 0.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPuzzle, pyraminx_turning_U_600, "pyraminx", "U", 600, 0.0)
    ->Unit(benchmark::kMicrosecond);

// The faces alone: the model's faces, the caps, the view turn and the sort.
void BM_PaintedFaces(benchmark::State& state, const char* type, const char* move)
{
    Puzzle3DCanvas canvas(QString::fromLatin1(type));
    canvas.resize(200, 200);
    canvas.model().apply_scramble(QString::fromLatin1(scramble_of(canvas.puzzle_type())));
    if (move)
        canvas.set_animation_state(QString::fromLatin1(move), 0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(canvas.painted_faces());
}
BENCHMARK_CAPTURE(BM_PaintedFaces, square1_turning_slice, "square1", "/")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintedFaces, skewb_turning_R, "skewb", "R")->Unit(benchmark::kMicrosecond);

// A live move from its start to its landing: five timer steps at the default
// speed, each asking for a repaint, and the model's turn at the end.
void BM_LiveMoveTicks(benchmark::State& state, const char* type, const char* move, const char* undo)
{
    Puzzle3DCanvas canvas(QString::fromLatin1(type));
    canvas.resize(200, 200);
    const QString turn = QString::fromLatin1(move);
    const QString back = QString::fromLatin1(undo);
    bool forward = true;
    for (auto _ : state) {
        canvas.apply_move(forward ? turn : back);
        while (canvas.is_animating())
            canvas._animation_tick();
        forward = !forward;
    }
}
BENCHMARK_CAPTURE(BM_LiveMoveTicks, skewb_R, "skewb", "R", "R'")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LiveMoveTicks, square1_slice, "square1", "/", "/'")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::run_with_qt(argc, argv);
}
