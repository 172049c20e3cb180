#include "puzzle/cube_model.h"

#include "puzzle/cube_3x3_turns.h"

#include <QRegularExpression>

const QStringList CubeModel::FACE_ORDER = {"U", "L", "F", "R", "B", "D"};

CubeModel::CubeModel()
{
    reset();
}

namespace {

CubeModel::ColorSource& color_source()
{
    static CubeModel::ColorSource source;
    return source;
}

}  // namespace

void CubeModel::set_color_source(ColorSource source)
{
    color_source() = std::move(source);
}

QMap<QString, QString> CubeModel::get_colors()
{
    const ColorMap colors = color_source() ? color_source()() : STANDARD_CUBE_COLORS;
    QMap<QString, QString> faces;
    for (const QString& face : FACE_ORDER)
        faces.insert(face, colors.value(face, FALLBACK_STICKER_COLOR));
    return faces;
}

void CubeModel::reset()
{
    const auto colors = get_colors();
    state.clear();
    state.reserve(54);
    for (const QString& face : FACE_ORDER) {
        for (int i = 0; i < 9; ++i)
            state.append(colors.value(face));
    }
}

QString CubeModel::normalize_move(const QString& token)
{
    if (token.isEmpty())
        return {};
    const bool wide = token.contains(QLatin1Char('w'), Qt::CaseInsensitive);
    QString rest = token;
    rest.remove(QLatin1Char('w'), Qt::CaseInsensitive);
    if (rest.isEmpty())
        return {};
    const QString base = wide ? rest.left(1).toLower() : rest.left(1);
    const QString after = rest.mid(1);
    if (after.contains(QLatin1Char('2')))
        return base + QLatin1Char('2');
    if (after.contains(QLatin1Char('\'')))
        return base + QLatin1Char('\'');
    return base;
}

void CubeModel::apply_move(const QString& token)
{
    const QString move = normalize_move(token);
    if (move.isEmpty() || move.at(0).unicode() > 0x7f)
        return;
    const int turns = move.endsWith(QLatin1Char('\'')) ? 3 : move.endsWith(QLatin1Char('2')) ? 2 : 1;
    const char base = static_cast<char>(move.at(0).unicode());
    QString* stickers = state.data();
    for (int i = 0; i < turns; ++i) {
        if (!cube3::quarter_turn(stickers, base))
            return;
    }
}

QString CubeModel::invert_move(const QString& token)
{
    const QString move = normalize_move(token);
    if (move.isEmpty())
        return {};
    const QString base = move.left(1);
    if (move.endsWith(QLatin1Char('\'')))
        return base;
    if (move.endsWith(QLatin1Char('2')))
        return base + QLatin1Char('2');
    return base + QLatin1Char('\'');
}

QString CubeModel::get_reverse_scramble(const QString& scramble)
{
    static const QRegularExpression white(QStringLiteral("\\s+"));
    QStringList tokens = scramble.split(white, Qt::SkipEmptyParts);
    std::reverse(tokens.begin(), tokens.end());
    for (QString& token : tokens)
        token = invert_move(token);
    return tokens.join(QLatin1Char(' '));
}
