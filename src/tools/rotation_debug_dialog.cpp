#include "tools/rotation_debug_dialog.h"

#include "ui/prompt.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int MIN_SIZE = 2;
constexpr int MAX_SIZE = 7;
constexpr int CHECKED_UP_TO = 4;

const QString BANNER_RULE = QStringLiteral("============================================");

QString log_style(bool dark)
{
    return QStringLiteral("QTextEdit { font-family: Consolas, 'Courier New', monospace;"
                          " font-size: 11px; color: %1; background-color: %2; }")
        .arg(dark ? QStringLiteral("#d4d4d4") : QStringLiteral("#333333"),
             dark ? QStringLiteral("#1e1e1e") : QStringLiteral("#ffffff"));
}

}  // namespace

RotationDebugDialog::RotationDebugDialog(bool dark, QWidget* parent)
    : QDialog(parent)
    , dark_(dark)
{
    setWindowTitle(QStringLiteral("🧪 Rotation Debugger / 回転デバッガー"));
    setMinimumSize(700, 500);
    resize(800, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    auto* header = new QLabel(
        QStringLiteral("<b>Rotation Debugger</b><br>"
                       "This tool verifies that all rotation operations are geometrically correct.<br>"
                       "Tests include: (A) Periodicity, (B) Layer Independence, (C) Invertibility"),
        this);
    header->setObjectName("header_label");
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    layout->addWidget(header);

    auto* sizes_group = new QGroupBox(QStringLiteral("Cube Sizes to Test / テスト対象のキューブサイズ"), this);
    sizes_group->setObjectName("sizes_group");
    auto* sizes_layout = new QHBoxLayout(sizes_group);
    for (int n = MIN_SIZE; n <= MAX_SIZE; ++n) {
        auto* check = new QCheckBox(QStringLiteral("%1x%1").arg(n), sizes_group);
        check->setObjectName(QStringLiteral("size_check_%1").arg(n));
        check->setChecked(n <= CHECKED_UP_TO);
        sizes_layout->addWidget(check);
        size_checks_ << check;
    }
    sizes_layout->addStretch();
    select_all_button_ = new QPushButton(QStringLiteral("Select All"), sizes_group);
    select_all_button_->setObjectName("select_all_button");
    deselect_all_button_ = new QPushButton(QStringLiteral("Deselect All"), sizes_group);
    deselect_all_button_->setObjectName("deselect_all_button");
    sizes_layout->addWidget(select_all_button_);
    sizes_layout->addWidget(deselect_all_button_);
    layout->addWidget(sizes_group);

    auto* progress_group = new QGroupBox(QStringLiteral("Progress / 進捗"), this);
    progress_group->setObjectName("progress_group");
    auto* progress_layout = new QVBoxLayout(progress_group);
    progress_bar_ = new QProgressBar(progress_group);
    progress_bar_->setObjectName("progress_bar");
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_label_ = new QLabel(QStringLiteral("Ready to start"), progress_group);
    progress_label_->setObjectName("progress_label");
    progress_layout->addWidget(progress_bar_);
    progress_layout->addWidget(progress_label_);
    layout->addWidget(progress_group);

    auto* log_group = new QGroupBox(QStringLiteral("Test Log / テストログ"), this);
    log_group->setObjectName("log_group");
    auto* log_layout = new QVBoxLayout(log_group);
    log_view_ = new QTextEdit(log_group);
    log_view_->setObjectName("log_view");
    log_view_->setReadOnly(true);
    log_view_->setAcceptRichText(true);
    log_view_->setMinimumHeight(250);
    log_view_->setStyleSheet(log_style(dark));
    log_layout->addWidget(log_view_);
    layout->addWidget(log_group, 1);

    auto* buttons = new QHBoxLayout;
    start_button_ = new QPushButton(QStringLiteral("▶️ Start Test / テスト開始"), this);
    start_button_->setObjectName("start_button");
    stop_button_ = new QPushButton(QStringLiteral("⏹️ Stop / 停止"), this);
    stop_button_->setObjectName("stop_button");
    stop_button_->setEnabled(false);
    clear_log_button_ = new QPushButton(QStringLiteral("🗑️ Clear Log / ログクリア"), this);
    clear_log_button_->setObjectName("clear_log_button");
    close_button_ = new QPushButton(QStringLiteral("Close / 閉じる"), this);
    close_button_->setObjectName("close_button");
    // Enter in the dialog must not start or close anything by accident.
    for (QPushButton* button : {start_button_, stop_button_, clear_log_button_, close_button_})
        button->setAutoDefault(false);
    buttons->addWidget(start_button_);
    buttons->addWidget(stop_button_);
    buttons->addWidget(clear_log_button_);
    buttons->addStretch();
    buttons->addWidget(close_button_);
    layout->addLayout(buttons);

    connect(select_all_button_, &QPushButton::clicked, this, [this] { set_all_sizes(true); });
    connect(deselect_all_button_, &QPushButton::clicked, this, [this] { set_all_sizes(false); });
    connect(start_button_, &QPushButton::clicked, this, &RotationDebugDialog::start_test);
    connect(stop_button_, &QPushButton::clicked, this, &RotationDebugDialog::stop_test);
    connect(clear_log_button_, &QPushButton::clicked, this, &RotationDebugDialog::clear_log);
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
}

RotationDebugDialog::~RotationDebugDialog()
{
    // The worker is a child and would stop itself, but only after this dialog's
    // members are gone; stop it while everything it reports to still exists.
    abort_and_wait();
}

bool RotationDebugDialog::is_running() const
{
    return worker_ && worker_->isRunning();
}

void RotationDebugDialog::done(int result)
{
    const bool running = is_running();
    if (running)
        worker_->abort();
    // Hide at once; the check under way finishes behind the closed window.
    QDialog::done(result);
    if (running)
        worker_->wait();
}

void RotationDebugDialog::set_all_sizes(bool checked)
{
    for (QCheckBox* check : size_checks_)
        check->setChecked(checked);
}

void RotationDebugDialog::start_test()
{
    QList<int> sizes;
    for (int k = 0; k < size_checks_.size(); ++k) {
        if (size_checks_.at(k)->isChecked())
            sizes << MIN_SIZE + k;
    }
    if (sizes.isEmpty()) {
        Prompt::instance().warn(this, QStringLiteral("No Selection"),
                                QStringLiteral("Please select at least one cube size to test."));
        return;
    }
    if (is_running())
        return;

    start_button_->setEnabled(false);
    stop_button_->setEnabled(true);
    progress_bar_->setValue(0);
    progress_label_->setText(QStringLiteral("Running tests..."));
    log_view_->clear();

    // Every report of the previous worker has been handled: its last one
    // (test_finished) is what enabled Start again.
    delete worker_.data();
    worker_ = new RotationDebugWorker(sizes, this);
    worker_->setObjectName("rotation_debug_worker");
    if (turn_)
        worker_->set_turn_function(turn_);
    connect(worker_, &RotationDebugWorker::progress_updated, this, &RotationDebugDialog::on_progress);
    connect(worker_, &RotationDebugWorker::log_message, this, &RotationDebugDialog::on_log);
    connect(worker_, &RotationDebugWorker::test_finished, this, &RotationDebugDialog::on_finished);
    worker_->start();
}

void RotationDebugDialog::stop_test()
{
    if (!is_running())
        return;
    worker_->abort();
    progress_label_->setText(QStringLiteral("Stopping..."));
}

void RotationDebugDialog::clear_log()
{
    log_view_->clear();
}

void RotationDebugDialog::on_progress(int done, int total)
{
    const int percent = total > 0 ? static_cast<int>(static_cast<qint64>(done) * 100 / total) : 0;
    progress_bar_->setValue(percent);
    progress_label_->setText(
        QStringLiteral("Progress: %1/%2 tests (%3%)").arg(done).arg(total).arg(percent));
}

void RotationDebugDialog::on_log(const QString& text)
{
    append_line(text);
}

void RotationDebugDialog::on_finished(bool success, const QString& summary)
{
    start_button_->setEnabled(true);
    stop_button_->setEnabled(false);
    const QString mark = success ? QStringLiteral("✅") : QStringLiteral("❌");
    progress_label_->setText(success ? QStringLiteral("✅ All tests passed! (%1)").arg(summary)
                                     : QStringLiteral("❌ Some tests failed! (%1)").arg(summary));
    append_line(QString());
    append_line(mark + ' ' + BANNER_RULE);
    append_line(success ? QStringLiteral("✅ ALL TESTS PASSED!")
                        : QStringLiteral("❌ SOME TESTS FAILED - Please review errors above"));
    append_line(mark + ' ' + BANNER_RULE);
}

void RotationDebugDialog::append_line(const QString& text)
{
    // Failures stand out in red, passes in green; the rest keeps the log's colour.
    const QString line = text.trimmed();
    QString color;
    // The summary's count of failures is no failure when it is zero.
    const bool no_failures = line == QStringLiteral("❌ Failed: 0");
    if (line.startsWith(QStringLiteral("❌")) && !no_failures)
        color = dark_ ? QStringLiteral("#f48771") : QStringLiteral("#c62828");
    else if (line.startsWith(QStringLiteral("✅")))
        color = dark_ ? QStringLiteral("#89d185") : QStringLiteral("#2e7d32");
    QString style = QStringLiteral("white-space: pre-wrap;");
    if (!color.isEmpty())
        style += QStringLiteral(" color: %1;").arg(color);
    // Escaped: an error text may carry anything, and must show as written.
    log_view_->append(QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text.toHtmlEscaped()));
    QScrollBar* bar = log_view_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void RotationDebugDialog::abort_and_wait()
{
    if (!worker_)
        return;
    worker_->abort();
    worker_->wait();
}
