#pragma once

#include "ui/prompt.h"

#include <QString>

#include <optional>

namespace solve_comment {

// Asks for the comment on a solve shown as `time_text` (the current one
// pre-filled); the trimmed text (empty removes it), or none when cancelled or
// unchanged.
inline std::optional<QString> ask(QWidget* parent, const QString& time_text, const QString& current)
{
    const std::optional<QString> typed = Prompt::instance().get_text(
        parent, QStringLiteral("Comment / コメント"),
        QStringLiteral("Comment on the solve of %1 (empty removes it):\n%1 のソルブへのコメント (空にすると削除):")
            .arg(time_text),
        current);
    if (!typed || typed->trimmed() == current)
        return std::nullopt;
    return typed->trimmed();
}

}  // namespace solve_comment
