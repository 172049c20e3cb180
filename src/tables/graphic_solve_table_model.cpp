#include "tables/graphic_solve_table_model.h"

#include "domain/puzzle_registry.h"

#include <QDateTime>

#include <cmath>

GraphicSolveTableModel::GraphicSolveTableModel(std::vector<GraphicSolve> solves,
                                               const QColor& plus2_color, const QColor& dnf_color,
                                               QObject* parent)
    : QAbstractTableModel(parent)
    , solves_(std::move(solves))
    , plus2_color_(plus2_color)
    , dnf_color_(dnf_color)
{
}

void GraphicSolveTableModel::set_row_colors(const QColor& plus2_color, const QColor& dnf_color)
{
    plus2_color_ = plus2_color;
    dnf_color_ = dnf_color;
    if (!solves_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, COLUMN_COUNT - 1), {Qt::ForegroundRole});
}

int GraphicSolveTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(solves_.size());
}

int GraphicSolveTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant GraphicSolveTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    static const char* const titles[] = {"#", "Time", "Cube", "Session", "Scramble", "Date"};
    if (section < 0 || section >= COLUMN_COUNT)
        return {};
    return QString::fromLatin1(titles[section]);
}

QString GraphicSolveTableModel::time_text(const GraphicSolve& solve)
{
    if (solve.penalty == GRAPHIC_PENALTY_DNF)
        return QStringLiteral("DNF");
    const QString seconds = QString::number(static_cast<double>(solve.time_ms) / 1000.0, 'f', 3);
    return solve.penalty == GRAPHIC_PENALTY_PLUS_2 ? seconds + QStringLiteral("+2") : seconds;
}

QVariant GraphicSolveTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= COLUMN_COUNT)
        return {};
    const GraphicSolve& solve = solves_[static_cast<size_t>(index.row())];
    if (role == Qt::ForegroundRole) {
        if (solve.penalty == GRAPHIC_PENALTY_DNF)
            return dnf_color_;
        if (solve.penalty == GRAPHIC_PENALTY_PLUS_2)
            return plus2_color_;
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ID:
            return QString::number(solve.id);
        case TIME:
            return time_text(solve);
        case CUBE:
            return puzzles::short_name(solve.cube_size);
        case SESSION:
            return shown_text(solve.session_name);
        case SCRAMBLE:
            return shown_text(solve.scramble);
        case DATE:
            return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(solve.timestamp)))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        default:
            return {};
        }
    }
    if (role == Qt::UserRole) {
        switch (index.column()) {
        case ID:
            return QVariant::fromValue<qlonglong>(solve.id);
        case TIME:
            if (solve.penalty == GRAPHIC_PENALTY_DNF)
                return QVariant::fromValue<qlonglong>(DNF_SORT_VALUE);
            return QVariant::fromValue<qlonglong>(
                solve.time_ms + (solve.penalty == GRAPHIC_PENALTY_PLUS_2 ? 2000 : 0));
        case CUBE:
            return solve.cube_size;
        case SESSION:
            return shown_text(solve.session_name);
        case SCRAMBLE:
            return shown_text(solve.scramble);
        case DATE:
            return solve.timestamp;
        default:
            return {};
        }
    }
    return {};
}

Qt::ItemFlags GraphicSolveTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
