/*
 * Lists cross solutions for the current scramble, grouped by colour, once a table has been loaded
 * or built on a background thread. The builder reports through queued signals, so its results are
 * handled on the widget's own thread: progress first, then an engine, then the thread's end. The
 * engine, the loaded flag and the cube size warning together decide which buttons work and whether
 * a search runs. A search replays the scramble on a fresh model, asks the engine for solutions and
 * fills the tree, whose rows carry the record that a double click sends out.
 */
#include "solving/cross_hints_widget.h"

#include "solving/cross_hint_cube_model.h"
#include "ui/prompt.h"
#include "ui/theme.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <utility>

namespace {

// Scramble, setup, y setup, solution, converted solution.
constexpr int RECORD_ROLE = Qt::UserRole;
// Must match the number of strings fill_tree stores in a row; on_item_double_clicked ignores a
// record of another length.
constexpr int RECORD_FIELDS = 5;

// Joins the parts that are not empty with single spaces, the y setup in brackets: setup "x2", y
// setup "y" and converted solution "R U" give "x2 [y] R U".
QString solution_text(const CrossSolution& solution)
{
    QStringList parts;
    if (!solution.setup.isEmpty())
        parts << solution.setup;
    if (!solution.y_setup.isEmpty())
        parts << QStringLiteral("[%1]").arg(solution.y_setup);
    if (!solution.converted_solution.isEmpty())
        parts << solution.converted_solution;
    return parts.join(QLatin1Char(' '));
}

}  // namespace

// Builds the controls and connects them, but starts no build: that waits for check_and_load_table
// or a click on the generate button. Until on_done delivers an engine, the find button stays off
// and both its tooltip and the status label say why.
CrossHintsWidget::CrossHintsWidget(QString cache_path, QWidget* parent)
    : QWidget(parent)
    , cache_path_(std::move(cache_path))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    settings_group_ = new QGroupBox(QStringLiteral("Settings"), this);
    settings_group_->setObjectName(QStringLiteral("cross_hints_settings"));
    auto* form = new QFormLayout(settings_group_);

    hints_box_ = new QSpinBox(settings_group_);
    hints_box_->setObjectName(QStringLiteral("cross_hints_per_color"));
    hints_box_->setRange(1, 20);
    hints_box_->setValue(5);
    form->addRow(QStringLiteral("Hints per color:"), hints_box_);

    depth_box_ = new QComboBox(settings_group_);
    depth_box_->setObjectName(QStringLiteral("cross_hints_depth"));
    // The index is the extra depth handed to the search.
    depth_box_->addItems({QStringLiteral("Shortest"), QStringLiteral("+1"), QStringLiteral("+2")});
    // Find_hints passes this index on as a number, so the order of the entries matters: "Shortest"
    // is 0, "+2" is 2.
    depth_box_->setCurrentIndex(0);
    form->addRow(QStringLiteral("Depth:"), depth_box_);

    speed_box_ = new QDoubleSpinBox(settings_group_);
    speed_box_->setObjectName(QStringLiteral("cross_hints_speed"));
    speed_box_->setDecimals(1);
    speed_box_->setRange(0.1, 2.0);
    speed_box_->setSingleStep(0.1);
    speed_box_->setValue(0.5);
    form->addRow(QStringLiteral("Move speed (sec):"), speed_box_);
    layout->addWidget(settings_group_);

    generate_button_ = new QPushButton(QStringLiteral("Generate Cross Table"), this);
    generate_button_->setObjectName(QStringLiteral("cross_hints_generate"));
    layout->addWidget(generate_button_);

    progress_bar_ = new QProgressBar(this);
    progress_bar_->setObjectName(QStringLiteral("cross_hints_progress"));
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_bar_->hide();
    layout->addWidget(progress_bar_);

    status_label_ = new QLabel(this);
    status_label_->setObjectName(QStringLiteral("cross_hints_status"));
    status_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_label_);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("cross_hints_tree"));
    tree_->setColumnCount(3);
    tree_->setHeaderLabels(
        {QStringLiteral("Color / Solution"), QStringLiteral("Moves"), QStringLiteral("Score")});
    tree_->setColumnWidth(0, 180);
    tree_->setColumnWidth(1, 60);
    tree_->setColumnWidth(2, 50);
    layout->addWidget(tree_, 1);

    find_button_ = new QPushButton(QStringLiteral("Find Cross Hints"), this);
    find_button_->setObjectName(QStringLiteral("cross_hints_find"));
    find_button_->setEnabled(false);
    find_button_->setToolTip(NO_TABLE_TEXT);
    layout->addWidget(find_button_);
    status_label_->setWordWrap(true);
    status_label_->setText(NO_TABLE_TEXT);

    connect(generate_button_, &QPushButton::clicked, this, &CrossHintsWidget::on_generate_clicked);
    connect(find_button_, &QPushButton::clicked, this, &CrossHintsWidget::find_hints);
    // The column is dropped, since the record is kept in column 0 whichever cell was hit.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { on_item_double_clicked(item); });
}

CrossHintsWidget::~CrossHintsWidget()
{
    // The builder is a child and would be destroyed after this widget's members,
    // still running; a QThread destroyed while running ends the process.
    if (builder_running()) {
        // The abort comes first so that the wait, which has no time limit, does not sit through
        // the whole build.
        builder_->abort();
        builder_->wait();
    }
}

bool CrossHintsWidget::builder_running() const
{
    return builder_ && builder_->isRunning();
}

// Asks a running build to stop and waits at most wait_ms milliseconds. True means no build is
// running any more; false means the thread outlived the wait, and the builder must then be kept
// alive.
bool CrossHintsWidget::stop_builder(int wait_ms)
{
    if (!builder_running())
        return true;
    builder_->abort();
    return builder_->wait(QDeadlineTimer(wait_ms));
}

double CrossHintsWidget::get_move_speed() const
{
    return speed_box_->value();
}

// The scramble is kept even when no table is loaded, because on_done searches with it later. With
// a table, the list is refreshed at once, unless find_hints turns the search down.
void CrossHintsWidget::set_scramble(const QString& scramble)
{
    scramble_ = scramble;
    if (table_loaded_)
        find_hints();
}

void CrossHintsWidget::check_and_load_table()
{
    // Any earlier builder blocks the automatic load, even one that ended without a table, so a
    // failed attempt is not repeated on each call; trying again is left to the button.
    if (table_loaded_ || builder_ || !QFile::exists(cache_path_))
        return;
    start_builder();
}

void CrossHintsWidget::on_generate_clicked()
{
    if (table_loaded_ || !generate_button_->isEnabled() || builder_running())
        return;
    const bool exists = QFile::exists(cache_path_);
    // Both answers lead to the same start_builder call; only the question depends on whether the
    // cache file exists.
    const bool yes =
        exists
            ? Prompt::instance().ask(this, QStringLiteral("Cross Table"),
                                     QStringLiteral("Cross table already exists. Load it?"))
            : Prompt::instance().ask(this, QStringLiteral("Generate Cross Table"),
                                     QStringLiteral("Cross table will be generated on first use.\n"
                                                    "This takes less than a second.\n\n"
                                                    "Do you want to continue?"));
    if (yes)
        start_builder();
}

void CrossHintsWidget::start_builder()
{
    if (builder_running())
        return;
    generate_button_->setEnabled(false);
    progress_bar_->setValue(0);
    progress_bar_->show();

    // A previous builder has ended without a table (aborted, or the cache could
    // not be written); everything it sent has been handled, since its finished
    // signal, queued after them, is what re-enabled the button.
    if (builder_)
        builder_->deleteLater();
    // The widget is the parent, so a builder that is never replaced is deleted with it; the
    // destructor stops the thread before that happens.
    builder_ = new CrossTableBuilder(cache_path_, this);
    builder_->setObjectName(QStringLiteral("cross_hints_builder"));
    connect(builder_, &CrossTableBuilder::progress, this, &CrossHintsWidget::on_progress,
            Qt::QueuedConnection);
    connect(builder_, &CrossTableBuilder::done, this, &CrossHintsWidget::on_done,
            Qt::QueuedConnection);
    // Queued like the two signals above, so it is handled after them: by the time
    // on_builder_finished runs, a delivered engine has already set table_loaded_.
    connect(builder_, &QThread::finished, this, &CrossHintsWidget::on_builder_finished,
            Qt::QueuedConnection);
    builder_->start();
}

void CrossHintsWidget::on_progress(int percent, const QString& text)
{
    if (table_loaded_)
        return;
    progress_bar_->setValue(percent);
    // The size warning keeps the label until the cube is a 3x3x3 again.
    if (!size_warning_)
        status_label_->setText(text);
}

void CrossHintsWidget::on_done(CrossEngineHandle engine)
{
    // An empty handle leaves table_loaded_ false, and on_builder_finished then offers the button
    // again.
    if (!engine)
        return;
    engine_ = std::move(engine);
    if (table_loaded_)
        return;
    table_loaded_ = true;
    generate_button_->hide();
    progress_bar_->hide();
    // The engine is kept although the cube has another size; set_cube_size_warning(false) turns
    // the find button on later.
    if (size_warning_)
        return;
    status_label_->setText(READY_TEXT);
    find_button_->setEnabled(true);
    find_button_->setToolTip({});
    // A scramble handed over while the table was loading is listed now.
    find_hints();
}

// Cleans up after a build that gave no table. After a successful one on_done has already set the
// controls, and while a newer build runs the bar and the button belong to that build.
void CrossHintsWidget::on_builder_finished()
{
    if (table_loaded_ || builder_running())
        return;
    // Ended without a table: let the user try again.
    progress_bar_->hide();
    // Under the size warning the button and the text stay as they are;
    // set_cube_size_warning(false) restores both, as no build is running by then.
    if (!size_warning_) {
        generate_button_->setEnabled(true);
        status_label_->setText(NO_TABLE_TEXT);
    }
}

// Switches the controls between the warning and the state that fits the table. A running build is
// not stopped by the warning, and a loaded engine is kept, so going back to a 3x3x3 needs no new
// load.
void CrossHintsWidget::set_cube_size_warning(bool warn)
{
    size_warning_ = warn;
    if (warn) {
        status_label_->setText(SIZE_WARNING);
        generate_button_->setEnabled(false);
        find_button_->setEnabled(false);
        tree_->clear();
        return;
    }
    if (table_loaded_) {
        status_label_->setText(READY_TEXT);
        find_button_->setEnabled(true);
    } else {
        // During a build the label is only emptied here; the next progress report fills it.
        status_label_->setText(builder_running() ? QString() : NO_TABLE_TEXT);
        // A build under way keeps the button off, so it is never started twice.
        generate_button_->setEnabled(!builder_running());
    }
}

void CrossHintsWidget::find_hints()
{
    // Another puzzle's scramble would list crosses of a cube that is not there.
    if (!engine_ || size_warning_ || scramble_.trimmed().isEmpty())
        return;
    // Each search starts from a solved model, so nothing carries over from the previous scramble.
    // Runs of blanks and line breaks count as one separator, and a token that apply_move rejects
    // is skipped while the rest still apply.
    CrossHintCubeModel model;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& token : scramble_.split(blanks, Qt::SkipEmptyParts))
        model.apply_move(token);
    fill_tree(engine_->solve_all_colors(model, hints_box_->value(), depth_box_->currentIndex()),
              scramble_);
}

// Replaces the whole list with one top row per colour and its solutions beneath. The scramble is
// stored in every solution row, so a double click sends the one that was searched, even if
// scramble_ has changed since.
void CrossHintsWidget::fill_tree(const std::vector<CrossColorResult>& results,
                                 const QString& scramble)
{
    tree_->clear();
    for (const CrossColorResult& result : results) {
        auto* color_row = new QTreeWidgetItem(tree_);
        color_row->setText(0, result.color);
        color_row->setBackground(0, QBrush(QColor(result.color_hex)));
        // Readable on yellow and white, and on blue and red.
        color_row->setForeground(0, QBrush(theme::text_on(QColor(result.color_hex))));
        color_row->setText(1, QStringLiteral("%1 found").arg(result.solutions.size()));

        for (const CrossSolution& solution : result.solutions) {
            auto* row = new QTreeWidgetItem(color_row);
            // A cross that is already solved has no moves to show, so the row gets a fixed text
            // and zeros; it still carries a record and can be double-clicked.
            if (solution.is_solved_marker()) {
                row->setText(0, QStringLiteral("(Solved)"));
                row->setText(1, QStringLiteral("0"));
                row->setText(2, QStringLiteral("0"));
            } else {
                row->setText(0, solution_text(solution));
                row->setText(1, QString::number(solution.move_count));
                row->setText(2, QString::number(solution.score));
            }
            // The order is the one on_item_double_clicked reads back by position. The unconverted
            // solution is included although the row's text shows only the converted one.
            row->setData(0, RECORD_ROLE,
                         QStringList{scramble, solution.setup, solution.y_setup, solution.solution,
                                     solution.converted_solution});
        }
    }
    tree_->expandAll();
}

void CrossHintsWidget::on_item_double_clicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QStringList record = item->data(0, RECORD_ROLE).toStringList();
    // Colour rows have no record, so their list is empty and a double click on them sends nothing.
    if (record.size() != RECORD_FIELDS)
        return;
    emit solution_selected(record.at(0), record.at(1), record.at(2), record.at(3), record.at(4));
}
