#pragma once

// What the drawings of the puzzles draw with, handed to them as values by the
// screens that own them (from the settings), so no drawing reads the settings.
#include <QMap>
#include <QMetaType>
#include <QString>

#include <utility>

// The zoom of a drawing stays within these, however long the wheel turns.
inline constexpr double MIN_VIEW_SCALE = 0.2;
inline constexpr double MAX_VIEW_SCALE = 5.0;

// Where the user has turned and zoomed a drawing.
struct CanvasView
{
    double rot_x = 30.0;
    double rot_y = -45.0;
    double scale = 1.0;
};
Q_DECLARE_METATYPE(CanvasView)

struct CubeLook
{
    double piece_gap = 0.0;
    // Where a right click turns the view back to.
    double home_rot_x = 30.0;
    double home_rot_y = -45.0;
};

// The special puzzles' drawing, by puzzle type ("square1", "skewb", "pyraminx").
struct PuzzleLook
{
    static constexpr double DEFAULT_MOVE_SECONDS = 0.08;

    QMap<QString, double> piece_gaps;
    QMap<QString, double> move_seconds;  // one turn's animation; 0 or missing: at once
    QString skewb_notation = QStringLiteral("wca");
    QString square1_rotation = QStringLiteral("z");  // the turn a solved Square-1 is held in
    // Where a right click turns each puzzle's view back to: (x, y) in degrees.
    QMap<QString, std::pair<double, double>> home_views;
};
