// Reading reconstructions: a realistic reconstruction page of about 100 KB, a
// typical pasted text, and hostile pages that must take linear time.
#include "replay/replay_data_parser.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <random>

namespace {

const char* const SCRAMBLE = "D2 R2 B2 U2 L2 F' U2 F' D2 F L2 R' D' F U' R B' U' F'";

QString random_moves(std::mt19937& rng, int count)
{
    static const char* const moves[] = {"R",  "R'", "R2", "U",  "U'", "U2", "F",  "F'", "L",
                                        "L'", "D",  "D'", "B'", "Rw", "r'", "M'", "y",  "x2"};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(moves)) - 1);
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::fromLatin1(moves[pick(rng)]);
    return list.join(QLatin1Char(' '));
}

// A page like the reconstruction site's: head, scripts, navigation, the solve
// with a long block of commented move lines, statistics, and a long list of
// other solves as filler markup.
QString reconstruction_page()
{
    std::mt19937 rng(7);
    static const char* const comments[] = {"inspection", "cross",    "1st pair", "2nd pair",
                                           "3rd pair",   "4th pair", "OLL",      "PLL"};
    QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head>\n<meta charset=\"utf-8\">\n"
        "<title>Max Park - 3.13 3x3 single | Reconstructions</title>\n"
        "<meta property=\"og:description\" content=\"Max Park 3.13 3x3 single at Pacific "
        "Northwest Championship 2023 - reconstruction\">\n"
        "<link rel=\"stylesheet\" href=\"/static/site.css\">\n"
        "<script>window.dataLayer = window.dataLayer || []; function gtag(){dataLayer.push("
        "arguments);} // analytics\n gtag('js', new Date()); if (a < b) {}</script>\n"
        "<style>.scramble{font-family:monospace} .moves > span{color:#333}</style>\n"
        "</head><body>\n<nav class=\"navbar navbar-expand\"><ul>\n");
    for (const char* item : {"Home", "Reconstructions", "Algs", "About", "FAQ"})
        page += QStringLiteral(
                    "<li class=\"nav-item\"><a class=\"nav-link\" href=\"/%1\">%1</a></li>\n")
                    .arg(QString::fromLatin1(item));
    page +=
        QStringLiteral(
            "</ul></nav>\n<main class=\"container\">\n<h1>Max Park - 3.13 3x3 single</h1>\n"
            "<div class=\"row\"><span class=\"label\">Date:</span> <span>2023-06-11</span></div>\n"
            "<div class=\"row\"><b>Method:</b> CFOP</div>\n"
            "<div class=\"row\"><b>Scramble:</b> <span class=\"scramble\">%1</span></div>\n"
            "<div class=\"recon\">\n")
            .arg(QString::fromLatin1(SCRAMBLE).replace(QLatin1Char('\''), QLatin1String("&#39;")));
    for (int line = 0; line < 160; ++line) {
        page += random_moves(rng, 8) + QStringLiteral(" // ") +
                QString::fromLatin1(comments[line * 8 / 160]) + QStringLiteral("<br>\n");
    }
    page += QStringLiteral("</div>\n<table class=\"stats\">\n"
                           "<tr><td>Total</td><td>3.13</td><td>37</td><td>11.82</td></tr>\n"
                           "<tr><td>Cross+1</td><td>0.91</td><td>9</td><td>9.89</td></tr>\n"
                           "<tr><td>45%</td><td>n/a</td></tr>\n</table>\n"
                           "<div class=\"stats\">TPS: 11.82</div>\n<aside class=\"others\"><ul>\n");
    while (page.size() < 100 * 1024) {
        page += QStringLiteral(
                    "<li class=\"solve-item\"><a href=\"/solve/%1\"><span class=\"name\">Solver "
                    "%1</span>"
                    " <span class=\"time\">%2</span> <span class=\"event\">3x3 single</span></a>"
                    " <small>&amp; more</small></li>\n")
                    .arg(static_cast<int>(page.size()))
                    .arg(5.0 + static_cast<double>(page.size() % 900) / 100.0, 0, 'f', 2);
    }
    page += QStringLiteral("</ul></aside></main><footer>&copy; 2024</footer></body></html>\n");
    return page;
}

const QString& page()
{
    static const QString html = reconstruction_page();
    return html;
}

void BM_ParseReconstructionPage(benchmark::State& state)
{
    const QString& html = page();
    for (auto _ : state) {
        auto r =
            ReplayDataParser::parse_reconstruction_page(html, QStringLiteral("https://x/solve/1"));
        if (!r || r->moves.size() < 1000)
            state.SkipWithError("the page gave no reconstruction");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * page().size() * 2);
}
BENCHMARK(BM_ParseReconstructionPage)->Unit(benchmark::kMillisecond);

const char* const TEXT =
    "Max Park - 3.13 3x3 single\n"
    "Reconstructed - 2023-06-11 - Pacific Northwest Championship 2023 - Reconstruction\n"
    "D2 R2 B2 U2 L2 F' U2 F' D2 F L2 R' D' F U' R B' U' F'\n"
    "x2 // inspection\n"
    "R' F D' R' // cross\n"
    "(U R U' R') // 1st pair\n"
    "y U' R U R' // 2nd pair\n"
    "L' U L U' L' U L // 3rd pair\n"
    "U2 R U' R' // 4th pair\n"
    "R U R' U' R' F R F' // OLL\n"
    "U // AUF\n"
    "Time\t25\t2.42\n";

void BM_ParseText(benchmark::State& state)
{
    const QString text = QString::fromLatin1(TEXT);
    for (auto _ : state) {
        auto r = ReplayDataParser::parse(text);
        if (!r)
            state.SkipWithError("the text gave no reconstruction");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ParseText)->Unit(benchmark::kMicrosecond);

void BM_DetectConcatenatedMoves(benchmark::State& state)
{
    const QString text = QString::fromLatin1(TEXT) + QStringLiteral("RUR'U' // pasted\n3d'd'\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplayDataParser::detect_concatenated_moves(text));
}
BENCHMARK(BM_DetectConcatenatedMoves)->Unit(benchmark::kMicrosecond);

// Hostile pages at 1 MB and 4 MB: the time must grow by four, not sixteen.
void BM_HostilePage(benchmark::State& state)
{
    static const char* const pieces[] = {
        "<div", "<", "a", "Scramble: ", "<a href='", "R U R' U' ", "(((( ", "-1-1 "};
    const QString piece = QString::fromLatin1(pieces[state.range(0)]);
    const QString html =
        piece.repeated(static_cast<qsizetype>(state.range(1)) * 1024 * 1024 / piece.size());
    state.SetLabel(pieces[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ReplayDataParser::parse_reconstruction_page(html, QStringLiteral("u")));
    state.SetBytesProcessed(state.iterations() * html.size());
}
BENCHMARK(BM_HostilePage)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
