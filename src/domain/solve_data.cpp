#include "domain/solve_data.h"

#include <algorithm>

QString penalty_text(Penalty penalty)
{
    switch (penalty) {
    case Penalty::NONE: return QStringLiteral("OK");
    case Penalty::PLUS_2: return QStringLiteral("+2");
    case Penalty::DNF: return QStringLiteral("DNF");
    }
    return QString::number(static_cast<int>(penalty));
}

int64_t clamp_record_ms(int64_t ms)
{
    return std::clamp(ms, -MAX_RECORD_MS, MAX_RECORD_MS);
}

QString bounded_text(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = std::max<qsizetype>(limit, 0);
    if (end > 0 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return text.left(end);
}

QString shown_text(const QString& text)
{
    if (text.size() <= MAX_SHOWN_CHARS)
        return text;
    return bounded_text(text, MAX_SHOWN_CHARS) + QStringLiteral("…");
}

bool repair_surrogates(QString& text)
{
    bool repaired = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        text[i] = QChar::ReplacementCharacter;
        repaired = true;
    }
    return repaired;
}

QString without_edge_blanks(const QString& text)
{
    QString result = text.trimmed();
    while (result.startsWith(QChar(0xFEFF)))
        result = result.mid(1).trimmed();
    return result;
}

QString clean_session_name(const QString& name)
{
    QString cleaned = name;
    for (QChar& c : cleaned) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    repair_surrogates(cleaned);
    return without_edge_blanks(bounded_text(without_edge_blanks(cleaned), MAX_SESSION_NAME_CHARS));
}

Penalty penalty_from_stored(int64_t value)
{
    if (value == static_cast<int>(Penalty::PLUS_2))
        return Penalty::PLUS_2;
    if (value == static_cast<int>(Penalty::DNF))
        return Penalty::DNF;
    return Penalty::NONE;
}

std::optional<int64_t> final_time_of(int64_t time_ms, Penalty penalty)
{
    switch (penalty) {
    case Penalty::DNF: return std::nullopt;
    case Penalty::PLUS_2: return clamp_record_ms(time_ms) + 2000;
    case Penalty::NONE: break;
    }
    return clamp_record_ms(time_ms);
}

std::optional<int64_t> SolveData::final_time_ms() const
{
    return final_time_of(time_ms, penalty);
}

QString SolveData::display_text() const
{
    const auto final_ms = final_time_ms();
    if (!final_ms)
        return QStringLiteral("DNF");
    // Whole milliseconds, so the three decimals never round.
    const int64_t ms = *final_ms;
    const int64_t magnitude = ms < 0 ? -ms : ms;
    QString text = QStringLiteral("%1%2.%3")
                       .arg(ms < 0 ? QStringLiteral("-") : QString())
                       .arg(magnitude / 1000)
                       .arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    if (penalty == Penalty::PLUS_2)
        text += QLatin1Char('+');
    return text;
}
