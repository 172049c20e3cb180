#pragma once

#include "tables/solve_table_model.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <optional>
#include <vector>

// A sortable view over one SolveTableModel, kept as a permutation of its rows.
// A plain table model rather than a Qt sort-filter proxy, so that
// get_solve_at_index works on it like on the source.
class SortableSolveProxyModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Starts sorted by its first column, descending.
    explicit SortableSolveProxyModel(SolveTableModel* source, QObject* parent = nullptr);

    SolveTableModel* source_model() const { return source_; }
    int sort_column() const { return sort_column_; }
    Qt::SortOrder sort_order() const { return sort_order_; }

    // Stable: rows with equal keys keep the source order. Column -1 restores it.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    std::optional<SolveData> get_solve_at_index(const QModelIndex& index) const;
    QModelIndex mapToSource(const QModelIndex& index) const;
    QModelIndex mapFromSource(const QModelIndex& source_index) const;

    // Compares by the sort key of a column (a SolveTableModel::Column): ids (0 when
    // null), timestamps, final times with DNF after every time, penalties, sizes, texts.
    static int compare(const SolveData& a, const SolveData& b, int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Identity permutation over the source, then the current order.
    void rebuild();
    void sort_rows(std::vector<int>& rows) const;
    void source_about_to_change();
    void source_changed();
    void source_data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right,
                             const QList<int>& roles);

    QPointer<SolveTableModel> source_;
    std::vector<int> rows_;  // proxy row -> source row
    int sort_column_ = 0;
    Qt::SortOrder sort_order_ = Qt::DescendingOrder;
    bool resetting_ = false;
};
