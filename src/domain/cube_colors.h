#pragma once

#include <QMap>
#include <QString>

// Face letter to colour text "#RRGGBB".
using ColorMap = QMap<QString, QString>;

// The usual scheme: white on top, green in front. Inline, so that statics of
// other files built from it are set up after it.
inline const ColorMap STANDARD_CUBE_COLORS = {{"U", "#FFFFFF"}, {"L", "#FFA500"}, {"F", "#00FF00"},
                                              {"R", "#FF0000"}, {"B", "#0000FF"}, {"D", "#FFFF00"}};
// A sticker of a face the scheme does not name.
inline const QString FALLBACK_STICKER_COLOR = QStringLiteral("#808080");
