#pragma once

#include "domain/cube_colors.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// The 3x3x3 with colour-string stickers. Malformed tokens change nothing.
class CubeModel
{
public:
    static const QStringList FACE_ORDER;  // U L F R B D

    CubeModel();

    void reset();
    void apply_move(const QString& token);

    // Where a reset takes its colours: the program installs the user's colours
    // at start (the models know nothing of the settings); without a source,
    // the standard scheme. GUI thread only: workers pass colours explicitly.
    using ColorSource = std::function<ColorMap()>;
    static void set_color_source(ColorSource source);
    // Face letter to colour, read afresh from the source.
    static QMap<QString, QString> get_colors();
    QMap<QString, QString> COLORS() const { return get_colors(); }

    // "Rw'" -> "r'", "R'2" -> "R2", "R3" -> "R".
    static QString normalize_move(const QString& token);
    static QString invert_move(const QString& token);
    static QString get_reverse_scramble(const QString& scramble);

    QStringList state;  // 54 colours
};
