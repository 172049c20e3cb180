#pragma once

#include "replay/parsed_replay.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Reconstruction texts (the header, scramble and commented move lines of
// reconstruction sites, or the program's short "Name (Path) - 12.34 [3x3]"
// form) and reconstruction pages into replays. Stateless; never throws.
class ReplayDataParser
{
public:
    // Nothing when no scramble or no move was found.
    static std::optional<ParsedReplay> parse(const QString& text);

    // (token as written, suggested replacement) for tokens like "RU'" that are
    // several moves written without blanks.
    static QList<QPair<QString, QString>> detect_concatenated_moves(const QString& text);
    static QString fix_concatenated_moves(const QString& text, const QList<QPair<QString, QString>>& pairs);

    // The reconstruction of a fetched page (HTML); nothing when none is found.
    static std::optional<ParsedReplay> parse_reconstruction_page(const QString& html, const QString& url);

    // The pieces, public for tests.
    static bool _is_move(const QString& token, const QString& puzzle_type = QStringLiteral("cube"));
    // "cube", "square1" or "skewb"; empty when the tokens are no puzzle's moves.
    static QString _detect_puzzle_type_from_moves(const QStringList& tokens);
    // 2..7: the smallest cube on which every move is valid and none turns the whole cube.
    static int _detect_cube_size_from_moves(const QStringList& tokens);
    // The stage tag of a move line's comment.
    static QString _stage_of_comment(const QString& comment);
};
