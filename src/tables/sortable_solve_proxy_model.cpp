#include "tables/sortable_solve_proxy_model.h"

#include <algorithm>
#include <numeric>

namespace {

template <typename T>
int three_way(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

SortableSolveProxyModel::SortableSolveProxyModel(SolveTableModel* source, QObject* parent)
    : QAbstractTableModel(parent)
    , source_(source)
{
    if (source_) {
        // Any structural change of the source re-sorts the whole permutation.
        connect(source_, &QAbstractItemModel::modelAboutToBeReset, this,
                &SortableSolveProxyModel::source_about_to_change);
        connect(source_, &QAbstractItemModel::modelReset, this,
                &SortableSolveProxyModel::source_changed);
        connect(source_, &QAbstractItemModel::rowsAboutToBeInserted, this,
                &SortableSolveProxyModel::source_about_to_change);
        connect(source_, &QAbstractItemModel::rowsInserted, this,
                &SortableSolveProxyModel::source_changed);
        connect(source_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &SortableSolveProxyModel::source_about_to_change);
        connect(source_, &QAbstractItemModel::rowsRemoved, this,
                &SortableSolveProxyModel::source_changed);
        connect(source_, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &SortableSolveProxyModel::source_about_to_change);
        connect(source_, &QAbstractItemModel::layoutChanged, this,
                &SortableSolveProxyModel::source_changed);
        connect(source_, &QAbstractItemModel::dataChanged, this,
                &SortableSolveProxyModel::source_data_changed);
        connect(source_, &QAbstractItemModel::headerDataChanged, this,
                &QAbstractItemModel::headerDataChanged);
        connect(source_, &QObject::destroyed, this, [this] {
            beginResetModel();
            rows_.clear();
            endResetModel();
        });
    }
    rebuild();
}

int SortableSolveProxyModel::compare(const SolveData& a, const SolveData& b, int column)
{
    switch (column) {
    case SolveTableModel::ID: return three_way(a.id.value_or(0), b.id.value_or(0));
    case SolveTableModel::DATE: return three_way(a.timestamp, b.timestamp);
    case SolveTableModel::TIME: {
        const auto fa = a.final_time_ms();
        const auto fb = b.final_time_ms();
        if (!fa || !fb)
            return three_way(!fa, !fb);  // a DNF comes after every time
        return three_way(*fa, *fb);
    }
    case SolveTableModel::STATUS:
        return three_way(static_cast<int>(a.penalty), static_cast<int>(b.penalty));
    case SolveTableModel::CUBE: return three_way(a.cube_size, b.cube_size);
    case SolveTableModel::SCRAMBLE: return three_way(QString::compare(a.scramble, b.scramble), 0);
    case SolveTableModel::SESSION:
        return three_way(QString::compare(a.session_name, b.session_name), 0);
    default: return 0;
    }
}

void SortableSolveProxyModel::sort_rows(std::vector<int>& rows) const
{
    if (!source_ || sort_column_ < 0 || sort_column_ >= source_->columns().size()) {
        std::sort(rows.begin(), rows.end());
        return;
    }
    const int key = source_->columns()[sort_column_];
    const auto& list = *source_->solves();
    // Resolved once, so the comparisons touch no model code.
    std::vector<const SolveData*> by_row(static_cast<size_t>(source_->rowCount()));
    for (size_t row = 0; row < by_row.size(); ++row)
        by_row[row] = &list[static_cast<size_t>(source_->list_index(static_cast<int>(row)))];
    std::sort(rows.begin(), rows.end());  // source order first, which stability then keeps
    const bool descending = sort_order_ == Qt::DescendingOrder;
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int c =
            compare(*by_row[static_cast<size_t>(a)], *by_row[static_cast<size_t>(b)], key);
        return descending ? c > 0 : c < 0;
    });
}

void SortableSolveProxyModel::rebuild()
{
    rows_.resize(source_ ? static_cast<size_t>(source_->rowCount()) : 0);
    std::iota(rows_.begin(), rows_.end(), 0);
    sort_rows(rows_);
}

void SortableSolveProxyModel::sort(int column, Qt::SortOrder order)
{
    sort_column_ = column;
    sort_order_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> source_rows;
    source_rows.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        source_rows.push_back(rows_[static_cast<size_t>(index.row())]);

    sort_rows(rows_);

    std::vector<int> position(rows_.size());
    for (size_t row = 0; row < rows_.size(); ++row)
        position[static_cast<size_t>(rows_[row])] = static_cast<int>(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(position[static_cast<size_t>(source_rows[static_cast<size_t>(i)])],
                       before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SortableSolveProxyModel::source_about_to_change()
{
    if (resetting_)
        return;
    resetting_ = true;
    beginResetModel();
}

void SortableSolveProxyModel::source_changed()
{
    if (!resetting_)
        beginResetModel();
    rebuild();
    resetting_ = false;
    endResetModel();
}

void SortableSolveProxyModel::source_data_changed(const QModelIndex& top_left,
                                                  const QModelIndex& bottom_right,
                                                  const QList<int>& roles)
{
    // The changed source rows are scattered here; the order itself is kept
    // until the next sort or structural change.
    if (rows_.empty() || !top_left.isValid() || !bottom_right.isValid())
        return;
    emit dataChanged(index(0, top_left.column()),
                     index(static_cast<int>(rows_.size()) - 1, bottom_right.column()), roles);
}

QModelIndex SortableSolveProxyModel::mapToSource(const QModelIndex& index) const
{
    if (!source_ || !index.isValid() || index.model() != this || index.row() < 0 ||
        index.row() >= static_cast<int>(rows_.size()))
        return {};
    return source_->index(rows_[static_cast<size_t>(index.row())], index.column());
}

QModelIndex SortableSolveProxyModel::mapFromSource(const QModelIndex& source_index) const
{
    if (!source_ || !source_index.isValid() || source_index.model() != source_)
        return {};
    const auto it = std::find(rows_.begin(), rows_.end(), source_index.row());
    if (it == rows_.end())
        return {};
    return index(static_cast<int>(it - rows_.begin()), source_index.column());
}

std::optional<SolveData> SortableSolveProxyModel::get_solve_at_index(const QModelIndex& index) const
{
    const QModelIndex source_index = mapToSource(index);
    if (!source_index.isValid())
        return std::nullopt;
    return source_->get_solve_at_index(source_index);
}

int SortableSolveProxyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SortableSolveProxyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !source_ ? 0 : source_->columnCount();
}

QVariant SortableSolveProxyModel::data(const QModelIndex& index, int role) const
{
    const QModelIndex source_index = mapToSource(index);
    return source_index.isValid() ? source_->data(source_index, role) : QVariant();
}

QVariant SortableSolveProxyModel::headerData(int section, Qt::Orientation orientation,
                                             int role) const
{
    if (orientation == Qt::Horizontal)
        return source_ ? source_->headerData(section, orientation, role) : QVariant();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags SortableSolveProxyModel::flags(const QModelIndex& index) const
{
    const QModelIndex source_index = mapToSource(index);
    return source_index.isValid() ? source_->flags(source_index) : Qt::NoItemFlags;
}
