#include "ui/column_widths.h"

#include "settings/settings_manager.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace column_widths {

namespace {

const char* const CLAMPING = "kestrune_clamping_columns";

// Keeps a view's wanted widths and fits them to its viewport on every resize.
class Clamp : public QObject
{
public:
    Clamp(QTableView* view, QList<int> widths)
        : QObject(view)
        , view_(view)
        , wanted_(std::move(widths))
    {
        setObjectName(QStringLiteral("column_clamp"));
        view->viewport()->installEventFilter(this);
    }

    void set_wanted(QList<int> widths)
    {
        wanted_ = std::move(widths);
        floors_.resize(wanted_.size());
        apply();
    }
    void set_floor(int column, int width)
    {
        if (column < 0 || column >= wanted_.size())
            return;
        floors_.resize(wanted_.size());
        floors_[column] = std::max(floors_[column], width);
        wanted_[column] = std::max(wanted_[column], width);
        apply();
    }
    // After a drag: what the view shows now is what is wanted.
    void take_current()
    {
        for (int c = 0; c < wanted_.size(); ++c)
            wanted_[c] = view_->columnWidth(c);
    }

    void apply()
    {
        floors_.resize(wanted_.size());
        QList<int> widths = wanted_;
        const QHeaderView* header = view_->horizontalHeader();
        // A stretching last column fills what is left: a width stored for it
        // only ever pushed the others out of view. It keeps the least.
        const bool last_stretches = header->stretchLastSection() && widths.size() >= header->count() && header->count() > 0;
        if (last_stretches)
            widths[header->count() - 1] = MIN_CLAMPED;
        const int clamped = last_stretches ? header->count() - 1 : static_cast<int>(widths.size());
        const int available = view_->viewport()->width() - MIN_CLAMPED;
        int excess = -available;
        for (int c = 0; c < clamped; ++c)
            excess += widths[c];
        // The widest gives way first, down to the next widest, and so on.
        while (excess > 0) {
            int widest = -1;
            for (int c = 0; c < clamped; ++c) {
                const int floor = std::max(MIN_CLAMPED, floors_[c]);
                if (widths[c] > floor && (widest < 0 || widths[c] > widths[widest]))
                    widest = c;
            }
            if (widest < 0)
                break;
            int next = std::max(MIN_CLAMPED, floors_[widest]);
            for (int c = 0; c < clamped; ++c) {
                if (c != widest && widths[c] < widths[widest])
                    next = std::max(next, widths[c]);
            }
            const int take = std::min(excess, std::max(1, widths[widest] - next));
            widths[widest] -= take;
            excess -= take;
        }
        view_->setProperty(CLAMPING, true);
        for (int c = 0; c < widths.size(); ++c) {
            if (view_->columnWidth(c) != widths[c])
                view_->setColumnWidth(c, widths[c]);
        }
        view_->setProperty(CLAMPING, false);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == view_->viewport())
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* view_;
    QList<int> wanted_;
    QList<int> floors_;
};

Clamp* clamp_of(QTableView* view)
{
    return view->findChild<Clamp*>(QStringLiteral("column_clamp"), Qt::FindDirectChildrenOnly);
}

}  // namespace

void remember_drags(QObject* context, QTableView* view, const QString& key, int columns,
                    std::function<bool()> wanted)
{
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, context,
                     [view, key, columns, wanted = std::move(wanted)] {
                         if (QApplication::mouseButtons() == Qt::NoButton || view->property(CLAMPING).toBool()
                             || (wanted && !wanted()))
                             return;
                         QList<int> widths;
                         for (int c = 0; c < columns; ++c)
                             widths << view->columnWidth(c);
                         if (Clamp* clamp = clamp_of(view))
                             clamp->take_current();
                         SettingsManager& settings = SettingsManager::instance();
                         settings.column_widths[key] = widths;
                         settings.save_settings();
                     });
}

void restore(QTableView* view, const QList<int>& widths)
{
    if (Clamp* clamp = clamp_of(view))
        clamp->set_wanted(widths);
    else
        (new Clamp(view, widths))->set_wanted(widths);
}

void at_least(QTableView* view, int column, int width)
{
    if (Clamp* clamp = clamp_of(view))
        clamp->set_floor(column, width);
    else if (view->columnWidth(column) < width)
        view->setColumnWidth(column, width);
}

}  // namespace column_widths
