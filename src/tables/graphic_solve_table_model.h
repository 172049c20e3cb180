#pragma once

#include "storage/database_manager.h"

#include <QAbstractTableModel>
#include <QColor>

#include <vector>

// The graphic-mode log: one read-only row per solve, newest first as loaded.
// Qt::UserRole gives each cell's sort value (a +2 sorts by its time plus 2 s, a
// DNF after every time). The row colours come in as values from the screen.
class GraphicSolveTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ID = 0, TIME, CUBE, SESSION, SCRAMBLE, DATE, COLUMN_COUNT };
    static constexpr int64_t DNF_SORT_VALUE = 999999999;

    GraphicSolveTableModel(std::vector<GraphicSolve> solves, const QColor& plus2_color,
                           const QColor& dnf_color, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows of +2 and DNF solves are drawn in these.
    void set_row_colors(const QColor& plus2_color, const QColor& dnf_color);

    const GraphicSolve& solve_at(int row) const { return solves_[static_cast<size_t>(row)]; }
    const std::vector<GraphicSolve>& solves() const { return solves_; }

    static QString time_text(const GraphicSolve& solve);

private:
    std::vector<GraphicSolve> solves_;
    QColor plus2_color_;
    QColor dnf_color_;
};
