/*
 * Shows a form for generating benchmark solves and runs the generation on a worker. on_generate()
 * has read_spec() check the fields, asks for confirmation, opens a separate database connection
 * and hands both to a BenchmarkGenerator. The run ends in on_finished(), or in done() when the
 * dialog closes first. running_spec_ holds what the current run was started with, since the fields
 * can still be edited meanwhile, and generated_session_ is set once a timer run has stored
 * something.
 */
#include "tools/benchmark_dialog.h"

#include "storage/database_manager.h"
#include "ui/prompt.h"
#include "ui/storage_guard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <random>

namespace {

// 365 days of 86,400 seconds; leap days are not counted.
constexpr double YEAR_S = 31'536'000.0;

// The locale is fixed to English, so 1000000 reads "1,000,000" whatever the system's language.
QString grouped(int64_t n)
{
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(n));
}

QString two(double value)
{
    return QString::number(value, 'f', 2);
}

// arg() fills every %1, so 3 gives "3x3x3".
QString size_name(int size)
{
    return QStringLiteral("%1x%1x%1").arg(size);
}

// The range is set before the value because a spin box clamps a value to the range it has at that
// moment: 600 would not fit the default one.
QDoubleSpinBox* seconds_box(double low, double high, double step, double value)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setDecimals(2);
    box->setValue(value);
    return box;
}

QDoubleSpinBox* rate_box(double step, double value)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(0.0, 100.0);
    box->setSingleStep(step);
    box->setDecimals(1);
    box->setValue(value);
    return box;
}

// "YYYY-MM-DD" (one-digit month and day too), or nothing.
std::optional<QDate> parse_day(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the shape. "2024-02-30" passes it, but QDate finds it invalid and
    // nothing is returned.
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return day.isValid() ? std::optional(day) : std::nullopt;
}

// Returns the same pointer with its own type, so a widget can be created, named and assigned in
// one expression.
template <typename Field>
Field* named(Field* field, const char* name)
{
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

}  // namespace

BenchmarkDialog::BenchmarkDialog(DatabaseManager* timer_db, QWidget* parent)
    : QDialog(parent)
    , timer_db_(timer_db)
{
    setObjectName(QStringLiteral("benchmark_dialog"));
    setWindowTitle(QStringLiteral("Benchmark Data Generator"));
    setMinimumSize(500, 300);
    resize(500, 600);
    auto* layout = new QVBoxLayout(this);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(build_groups());
    // The stretch gives spare height to the scrolled form, so the progress bar and buttons below
    // stay in view.
    layout->addWidget(scroll, 1);

    progress_ = named(new QProgressBar, "progress_bar");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);
    status_label_ = named(new QLabel(QStringLiteral("Ready")), "status_label");
    status_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_label_);
    auto* buttons = new QHBoxLayout;
    generate_button_ = named(new QPushButton(QStringLiteral("Generate Data")), "generate_button");
    close_button_ = named(new QPushButton(QStringLiteral("Close")), "close_button");
    buttons->addWidget(generate_button_);
    buttons->addWidget(close_button_);
    layout->addLayout(buttons);
    connect(generate_button_, &QPushButton::clicked, this, &BenchmarkDialog::on_generate);
    // reject() goes through the virtual done(), so this button also stops a running worker.
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    // Both calls read widgets that build_groups() creates, so they come after it. The defaults of
    // 97 and 2 make the DNF label start at 1.0%.
    on_target_changed();
    update_dnf_rate();
}

BenchmarkDialog::~BenchmarkDialog() = default;  // the worker stops and is waited for

QWidget* BenchmarkDialog::build_groups()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(15);
    // Adds a titled box to the column and returns the form inside it; the groups appear in the
    // order of these calls.
    auto group = [column](const QString& title) {
        auto* box = new QGroupBox(title);
        auto* form = new QFormLayout(box);
        column->addWidget(box);
        return form;
    };

    QFormLayout* target = group(QStringLiteral("Target Mode / 生成先"));
    auto* targets = new QButtonGroup(this);
    timer_radio_ = named(new QRadioButton(QStringLiteral("Normal Mode (Timer) / 通常モード")), "timer_target_radio");
    graphic_radio_ = named(new QRadioButton(QStringLiteral("Graphic Mode / グラフィックモード")), "graphic_target_radio");
    targets->addButton(timer_radio_);
    targets->addButton(graphic_radio_);
    timer_radio_->setChecked(true);
    target->addRow(timer_radio_);
    target->addRow(graphic_radio_);
    source_label_ = new QLabel(QStringLiteral("Source:"));
    source_combo_ = named(new QComboBox, "source_combo");
    // The second argument is the item's data, which read_spec() passes on as the source; the
    // visible text can change without touching it.
    source_combo_->addItem(QStringLiteral("Graphic Mode (Solo)"), QStringLiteral("solo"));
    source_combo_->addItem(QStringLiteral("Online Mode"), QStringLiteral("online"));
    target->addRow(source_label_, source_combo_);
    // One connection is enough: the two buttons exclude each other, so this one toggles whichever
    // of them is clicked to change the choice.
    connect(graphic_radio_, &QRadioButton::toggled, this, &BenchmarkDialog::on_target_changed);

    QFormLayout* count = group(QStringLiteral("Data Count / データ件数"));
    count_spin_ = named(new QSpinBox, "count_spin");
    // The lower limit of 1 means a run is never asked for zero records.
    count_spin_->setRange(1, 1'000'000);
    count_spin_->setSingleStep(100);
    count_spin_->setValue(1000);
    count_spin_->setGroupSeparatorShown(true);
    count->addRow(QStringLiteral("Number of records:"), count_spin_);

    QFormLayout* dates = group(QStringLiteral("Date Range / 日付範囲 (empty = past 1 year)"));
    start_edit_ = named(new QLineEdit, "start_date_edit");
    start_edit_->setPlaceholderText(QStringLiteral("e.g. 2024-01-01 (empty = 1 year ago)"));
    end_edit_ = named(new QLineEdit, "end_date_edit");
    end_edit_->setPlaceholderText(QStringLiteral("e.g. 2025-01-01 (empty = now)"));
    dates->addRow(QStringLiteral("Start Date (YYYY-MM-DD):"), start_edit_);
    dates->addRow(QStringLiteral("End Date (YYYY-MM-DD):"), end_edit_);

    QFormLayout* times = group(QStringLiteral("Time Range / タイム範囲"));
    // The boxes limit each value on its own; how mean, min and max relate is checked in
    // read_spec().
    mean_spin_ = named(seconds_box(0.5, 600.0, 0.5, 15.0), "mean_spin");
    min_spin_ = named(seconds_box(0.5, 600.0, 0.5, 10.0), "min_spin");
    max_spin_ = named(seconds_box(0.5, 600.0, 0.5, 20.0), "max_spin");
    stddev_spin_ = named(seconds_box(0.1, 60.0, 0.5, 2.0), "stddev_spin");
    times->addRow(QStringLiteral("Mean Time (sec):"), mean_spin_);
    times->addRow(QStringLiteral("Min Time (sec):"), min_spin_);
    times->addRow(QStringLiteral("Max Time (sec):"), max_spin_);
    times->addRow(QStringLiteral("Std Dev (σ, sec):"), stddev_spin_);
    auto* note = new QLabel(QStringLiteral("Note: Time = Gaussian(mean=mean, σ=stddev)\nclipped to [min, max]"));
    note->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    times->addRow(note);

    QFormLayout* penalties = group(QStringLiteral("Penalty Distribution / ペナルティ分布"));
    ok_spin_ = named(rate_box(1.0, 97.0), "ok_rate_spin");
    plus2_spin_ = named(rate_box(0.5, 2.0), "plus2_rate_spin");
    dnf_label_ = named(new QLabel, "dnf_rate_label");
    penalties->addRow(QStringLiteral("OK Rate (%):"), ok_spin_);
    penalties->addRow(QStringLiteral("+2 Rate (%):"), plus2_spin_);
    penalties->addRow(QStringLiteral("DNF Rate (%): (calculated)"), dnf_label_);
    // Connected after the starting values are set, so the constructor has to fill the label
    // itself.
    connect(ok_spin_, &QDoubleSpinBox::valueChanged, this, &BenchmarkDialog::update_dnf_rate);
    connect(plus2_spin_, &QDoubleSpinBox::valueChanged, this, &BenchmarkDialog::update_dnf_rate);

    QFormLayout* session = group(QStringLiteral("Session Name / セッション名"));
    session_edit_ = named(new QLineEdit(QStringLiteral("Benchmark")), "session_edit");
    session_edit_->setPlaceholderText(QStringLiteral("Enter session name"));
    session->addRow(QStringLiteral("Session:"), session_edit_);

    QFormLayout* size = group(QStringLiteral("Cube Size / キューブサイズ"));
    size_combo_ = named(new QComboBox, "size_combo");
    for (int n = 2; n <= 7; ++n)
        size_combo_->addItem(size_name(n), n);
    // Index 0 is size 2, so index 1 preselects 3x3x3.
    size_combo_->setCurrentIndex(1);
    size->addRow(QStringLiteral("Cube Size:"), size_combo_);

    QFormLayout* scramble = group(QStringLiteral("Scramble / スクランブル"));
    scramble_check_ = named(new QCheckBox(QStringLiteral("Generate random scramble for each solve")), "scramble_check");
    scramble_check_->setChecked(true);
    scramble->addRow(scramble_check_);
    column->addStretch();
    return content;
}

void BenchmarkDialog::set_replay_db(DatabaseManager* replay_db)
{
    // Passing null also moves a graphic choice back to the timer, so on_generate() does not pick a
    // null replay database.
    replay_db_ = replay_db;
    on_target_changed();
}

bool BenchmarkDialog::is_generating() const
{
    // A finished worker stays in worker_ until the next run replaces it, so a non-null pointer
    // alone does not mean that one is running.
    return worker_ && worker_->isRunning();
}

void BenchmarkDialog::on_target_changed()
{
    graphic_radio_->setEnabled(replay_db_ != nullptr);
    // Checking the timer button unchecks the graphic one, whose toggled signal calls this method
    // again. That inner call finds nothing to switch and ends, and the state read below is already
    // the new one.
    if (!replay_db_ && graphic_radio_->isChecked())
        timer_radio_->setChecked(true);
    const bool graphic = graphic_radio_->isChecked();
    source_label_->setVisible(graphic);
    source_combo_->setVisible(graphic);
    // Only timer records go into a named session.
    session_edit_->setEnabled(!graphic);
}

void BenchmarkDialog::update_dnf_rate()
{
    // OK 97 and +2 2 leave 1.0. Rates that add up to more than 100 show 0.0 instead of a negative
    // share.
    const double dnf = std::max(0.0, 100.0 - ok_spin_->value() - plus2_spin_->value());
    dnf_label_->setText(QString::number(dnf, 'f', 1) + QLatin1Char('%'));
}

// Empty means a warning has already been shown, so the caller just returns. The time is passed in,
// so both default dates come from the same moment.
std::optional<BenchmarkSpec> BenchmarkDialog::read_spec(double now)
{
    BenchmarkSpec spec;
    spec.mean_s = mean_spin_->value();
    spec.min_s = min_spin_->value();
    spec.max_s = max_spin_->value();
    spec.stddev_s = stddev_spin_->value();
    // Equal limits are refused too, while the mean may lie exactly on either limit.
    if (spec.min_s >= spec.max_s) {
        Prompt::instance().warn(this, QStringLiteral("Invalid Range"), QStringLiteral("Min time must be less than Max time."));
        return std::nullopt;
    }
    if (spec.mean_s < spec.min_s || spec.mean_s > spec.max_s) {
        Prompt::instance().warn(this, QStringLiteral("Invalid Mean"),
                                QStringLiteral("Mean time (%1s) must be between Min (%2s) and Max (%3s).")
                                    .arg(two(spec.mean_s), two(spec.min_s), two(spec.max_s)));
        return std::nullopt;
    }
    // Defaults first; each date typed then replaces one end. An end date of two years ago with no
    // start date leaves the start at one year ago, and the order check below refuses it.
    spec.start_ts = now - YEAR_S;
    spec.end_ts = now;
    const QString start_text = start_edit_->text().trimmed();
    const QString end_text = end_edit_->text().trimmed();
    if (!start_text.isEmpty()) {
        const std::optional<QDate> day = parse_day(start_text);
        if (!day) {
            Prompt::instance().warn(this, QStringLiteral("Invalid Date"), QStringLiteral("Invalid start date: ") + start_text);
            return std::nullopt;
        }
        // Local midnight, so the start day counts from its first second.
        spec.start_ts = static_cast<double>(QDateTime(*day, QTime(0, 0)).toSecsSinceEpoch());
    }
    if (!end_text.isEmpty()) {
        const std::optional<QDate> day = parse_day(end_text);
        if (!day) {
            Prompt::instance().warn(this, QStringLiteral("Invalid Date"), QStringLiteral("Invalid end date: ") + end_text);
            return std::nullopt;
        }
        // The end day counts up to its last second. The same date in both fields is therefore a
        // valid range of one day.
        spec.end_ts = static_cast<double>(QDateTime(*day, QTime(23, 59, 59)).toSecsSinceEpoch());
    }
    // With the end left empty this also refuses a start date in the future, as the end is then the
    // current time.
    if (spec.start_ts >= spec.end_ts) {
        Prompt::instance().warn(this, QStringLiteral("Invalid Range"), QStringLiteral("Start date must be before end date."));
        return std::nullopt;
    }
    spec.target = graphic_radio_->isChecked() ? BenchmarkSpec::Target::GRAPHIC : BenchmarkSpec::Target::TIMER;
    // Read for both targets, although the combo is hidden and its value not shown for the timer.
    spec.source = source_combo_->currentData().toString();
    spec.count = count_spin_->value();
    spec.ok_rate = ok_spin_->value();
    spec.plus2_rate = plus2_spin_->value();
    spec.session = session_edit_->text().trimmed();
    // A name of spaces only is empty after trimming and gets the default as well.
    if (spec.session.isEmpty())
        spec.session = QStringLiteral("Benchmark");
    spec.cube_size = size_combo_->currentData().toInt();
    spec.scrambles = scramble_check_->isChecked();
    return spec;
}

// Shared by the question before a run and the messages after it, so they name the target in the
// same words.
QString BenchmarkDialog::target_text(const BenchmarkSpec& spec) const
{
    return spec.target == BenchmarkSpec::Target::GRAPHIC
               ? QStringLiteral("Graphic Mode (") + spec.source + QLatin1Char(')')
               : QStringLiteral("Normal Mode (Session: ") + spec.session + QLatin1Char(')');
}

void BenchmarkDialog::on_generate()
{
    // The button is disabled during a run; this check also covers other calls, since replacing
    // worker_ below would destroy a running thread.
    if (is_generating())
        return;
    const std::optional<BenchmarkSpec> spec =
        read_spec(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    if (!spec)
        return;
    // All values go into one arg() call, which fills the places in a single pass. A session name
    // that contains "%3" thus stays as typed, where chained calls would replace it.
    const QString question =
        QStringLiteral("Generate %1 records?\nTarget: %2\nCube Size: %3\nTime: μ=%4s, range=[%5s - %6s], σ=%7s")
            .arg(grouped(spec->count), target_text(*spec), size_name(spec->cube_size), two(spec->mean_s),
                 two(spec->min_s), two(spec->max_s), two(spec->stddev_s));
    if (!Prompt::instance().ask(this, QStringLiteral("Confirm"), question))
        return;

    DatabaseManager* db = spec->target == BenchmarkSpec::Target::GRAPHIC ? replay_db_ : timer_db_;
    std::unique_ptr<DatabaseManager> connection;
    // Opened before the dialog changes, so a failure leaves the button enabled and the status text
    // as it was. The connection is then moved into the worker, which owns it from there.
    if (!storage_guard::guarded(this, QStringLiteral("Opening the database"),
                                [&] { connection = db->open_worker_connection(); }))
        return;
    // Copied before the worker starts, as on_finished() and done() read it instead of the fields.
    running_spec_ = *spec;
    generate_button_->setEnabled(false);
    progress_->setValue(0);
    status_label_->setText(QStringLiteral("Generating..."));
    // A preset seed_ takes the place of the random one, so a caller can fix it.
    const uint64_t seed = seed_ ? *seed_ : std::random_device{}();
    // Assigning destroys the worker of the previous run, which has ended by now.
    worker_ = std::make_unique<BenchmarkGenerator>(*spec, std::move(connection), seed);
    // Connected before start(), so that no early signal is missed.
    connect(worker_.get(), &BenchmarkGenerator::progress, progress_, &QProgressBar::setValue);
    connect(worker_.get(), &BenchmarkGenerator::status, status_label_, &QLabel::setText);
    connect(worker_.get(), &BenchmarkGenerator::done, this, &BenchmarkDialog::on_finished);
    worker_->start();
}

void BenchmarkDialog::on_finished(int64_t stored, int64_t requested)
{
    // The signal can arrive while the thread is still winding up. Waiting lets it end first, so
    // is_generating() is false by the time the button is enabled again.
    worker_->wait();
    generate_button_->setEnabled(true);
    // The bar goes to 100 for an incomplete run too; the status text tells the difference.
    progress_->setValue(100);
    const BenchmarkSpec& spec = running_spec_;
    // The session is noted only if it received at least one record; graphic runs have none.
    if (spec.target == BenchmarkSpec::Target::TIMER && stored > 0)
        generated_session_ = spec.session;
    // Equal counts mean that every record was stored. Anything else falls through to the warning,
    // which gives both numbers.
    if (stored == requested) {
        status_label_->setText(QStringLiteral("Generated %1 records!").arg(grouped(stored)));
        Prompt::instance().inform(this, QStringLiteral("Complete"),
                                  QStringLiteral("Successfully generated %1 benchmark records.\nTarget: %2")
                                      .arg(grouped(stored), target_text(spec)));
        return;
    }
    // Batches the database refused are rolled back; say what is really there.
    status_label_->setText(QStringLiteral("Generated %1 of %2 records").arg(grouped(stored), grouped(requested)));
    Prompt::instance().warn(this, QStringLiteral("Incomplete"),
                            QStringLiteral("Stored %1 of %2 records: the database refused the rest "
                                           "(details on the console).\nTarget: %3")
                                .arg(grouped(stored), grouped(requested), target_text(spec)));
}

void BenchmarkDialog::done(int result)
{
    // Closing stops after the batch being written; what is stored stays.
    if (is_generating()) {
        // Cut first, so a run that ends during the wait cannot call on_finished() and open its
        // message on a closing dialog. The progress bar and the label are receivers of their own
        // and stay connected.
        worker_->disconnect(this);
        // cancel() is the request and wait() blocks until the thread has ended, so closing can
        // take as long as the batch in progress.
        worker_->cancel();
        worker_->wait();
        // on_finished() no longer runs for this worker, so the session is noted here. stored() is
        // read after the wait, when the count can no longer grow.
        if (running_spec_.target == BenchmarkSpec::Target::TIMER && worker_->stored() > 0)
            generated_session_ = running_spec_.session;
    }
    // Last, because it hides the dialog and emits finished(); whoever reacts to that finds
    // generated_session_ already set.
    QDialog::done(result);
}
