#include "graphic/replay_import_dialog.h"

#include "domain/puzzle_registry.h"
#include "domain/solve_data.h"
#include "i18n/translation_manager.h"
#include "replay/reconstruction_fetcher.h"
#include "replay/replay_data_parser.h"
#include "replay/replay_exchange.h"
#include "ui/prompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString PARSE_FAILED = QStringLiteral("Parse failed. Please check the format or URL.");

QString seconds(int64_t ms)
{
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 2) + QLatin1Char('s');
}

QString or_na(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("N/A") : text;
}

QString labelled(const QString& label, const QString& value)
{
    return QStringLiteral("<b>%1</b> %2").arg(label, value.toHtmlEscaped());
}

const char* const PASTE_EXAMPLE = "Example:\n"
                                  "Taro - 12.34 [3x3]\n"
                                  "R2 D' B2 U' L2 F2 D' R2 U B2 R' F' U' L D2 B U2 R'\n"
                                  "x2 // inspection\n"
                                  "D R' F D' // cross\n"
                                  "U R U' R' // 1st pair\n"
                                  "...\n"
                                  "\n"
                                  "With a folder:\n"
                                  "Taro (Practice/OH) - 12.34 [3x3]\n"
                                  "R2 D' B2 U' L2 F2 D' R2 U B2 R' F' U' L D2 B U2 R'\n"
                                  "D R' F D' // cross\n"
                                  "...";

}  // namespace

ReplayImportDialog::ReplayImportDialog(QWidget* parent)
    : QDialog(parent)
    , fetcher_(new ReconstructionFetcher(this))
{
    setWindowTitle(i18n::tr(QStringLiteral("import_replay_title")));
    setMinimumSize(600, 500);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("tabs"));
    text_tab_ = build_text_tab();
    url_tab_ = build_url_tab();
    file_tab_ = build_file_tab();
    tabs_->addTab(text_tab_, QStringLiteral("Paste Text"));
    tabs_->addTab(url_tab_, QStringLiteral("URL Import"));
    tabs_->addTab(file_tab_, QStringLiteral("File Import"));

    preview_ = new QTextEdit;
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setReadOnly(true);
    preview_->setMaximumHeight(150);

    size_combo_ = new QComboBox;
    size_combo_->setObjectName(QStringLiteral("size_combo"));
    size_combo_->addItem(QStringLiteral("Auto Detect (from title)"), 0);
    for (const PuzzleInfo& p : puzzles::all())
        size_combo_->addItem(QLatin1StringView(p.short_name), p.size_code);
    connect(size_combo_, &QComboBox::currentIndexChanged, this,
            [this](int index) { size_chosen_by_user_ = index > 0; });
    auto* size_row = new QHBoxLayout;
    size_row->addWidget(new QLabel(QStringLiteral("Cube Size Override:")));
    size_row->addWidget(size_combo_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_button_ = buttons->button(QDialogButtonBox::Ok);
    ok_button_->setObjectName(QStringLiteral("ok_button"));
    cancel_button_ = buttons->button(QDialogButtonBox::Cancel);
    cancel_button_->setObjectName(QStringLiteral("cancel_button"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ReplayImportDialog::accept_import);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addWidget(new QLabel(QStringLiteral("Preview:")));
    layout->addWidget(preview_);
    layout->addLayout(size_row);
    layout->addWidget(buttons);

    connect(fetcher_, &ReconstructionFetcher::fetched, this, &ReplayImportDialog::on_fetched);
    connect(fetcher_, &ReconstructionFetcher::failed, this, &ReplayImportDialog::on_fetch_failed);
}

ReplayImportDialog::~ReplayImportDialog() = default;

QWidget* ReplayImportDialog::build_text_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(new QLabel(i18n::tr(QStringLiteral("paste_replay"))));
    text_edit_ = new QPlainTextEdit;
    text_edit_->setObjectName(QStringLiteral("text_edit"));
    text_edit_->setPlaceholderText(QString::fromUtf8(PASTE_EXAMPLE));
    layout->addWidget(text_edit_, 1);
    preview_button_ = new QPushButton(QStringLiteral("Preview"));
    preview_button_->setObjectName(QStringLiteral("preview_button"));
    preview_button_->setAutoDefault(false);
    connect(preview_button_, &QPushButton::clicked, this, &ReplayImportDialog::preview_text);
    layout->addWidget(preview_button_);
    return tab;
}

QWidget* ReplayImportDialog::build_url_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* intro = new QLabel(
        QStringLiteral(
            "Enter the address of a reconstruction page on %1\n(its solve pages look like "
            "https://%1/solve/12345):")
            .arg(RECONSTRUCTION_HOST));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* row = new QHBoxLayout;
    url_edit_ = new QLineEdit;
    url_edit_->setObjectName(QStringLiteral("url_edit"));
    url_edit_->setPlaceholderText(
        QStringLiteral("https://%1/solve/12345").arg(RECONSTRUCTION_HOST));
    connect(url_edit_, &QLineEdit::returnPressed, this, &ReplayImportDialog::on_fetch_clicked);
    row->addWidget(url_edit_, 1);
    fetch_button_ = new QPushButton(QStringLiteral("Fetch"));
    fetch_button_->setObjectName(QStringLiteral("fetch_button"));
    fetch_button_->setAutoDefault(false);
    connect(fetch_button_, &QPushButton::clicked, this, &ReplayImportDialog::on_fetch_clicked);
    row->addWidget(fetch_button_);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("Fetched replays:")));
    url_list_ = new QListWidget;
    url_list_->setObjectName(QStringLiteral("url_list"));
    url_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(url_list_, 1);
    return tab;
}

QWidget* ReplayImportDialog::build_file_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(new QLabel(QStringLiteral("Import from exported JSON file:")));
    auto* row = new QHBoxLayout;
    file_path_edit_ = new QLineEdit;
    file_path_edit_->setObjectName(QStringLiteral("file_path_edit"));
    file_path_edit_->setReadOnly(true);
    file_path_edit_->setPlaceholderText(QStringLiteral("Select exported JSON file..."));
    row->addWidget(file_path_edit_, 1);
    browse_button_ = new QPushButton(QStringLiteral("Browse..."));
    browse_button_->setObjectName(QStringLiteral("browse_button"));
    browse_button_->setAutoDefault(false);
    connect(browse_button_, &QPushButton::clicked, this, &ReplayImportDialog::browse_file);
    row->addWidget(browse_button_);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("Replays in file:")));
    file_list_ = new QListWidget;
    file_list_->setObjectName(QStringLiteral("file_list"));
    file_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(file_list_, 1);
    file_info_label_ = new QLabel;
    file_info_label_->setObjectName(QStringLiteral("file_info_label"));
    file_info_label_->setTextFormat(Qt::PlainText);
    file_info_label_->setWordWrap(true);
    layout->addWidget(file_info_label_);
    return tab;
}

std::optional<ParsedReplay> ReplayImportDialog::get_parsed_data() const
{
    return parsed_data_;
}

std::vector<ParsedReplay> ReplayImportDialog::get_parsed_data_list() const
{
    if (!collected_.empty())
        return collected_;
    if (parsed_data_)
        return {*parsed_data_};
    return {};
}

void ReplayImportDialog::preview_text()
{
    QString text = text_edit_->toPlainText().trimmed();
    if (text.startsWith(QLatin1String("http"))) {
        url_edit_->setText(text.section(QLatin1Char('\n'), 0, 0).trimmed());
        fetch_url();
        return;
    }
    const auto pairs = ReplayDataParser::detect_concatenated_moves(text);
    if (!pairs.isEmpty()) {
        QStringList lines = {
            QStringLiteral(
                "ムーブ間のスペースが抜けている箇所が見つかりました。自動で修正しますか？"),
            QStringLiteral("Moves written without spaces between them were found. Fix them "
                           "automatically?"),
            QString()};
        for (const auto& [token, suggestion] : pairs)
            lines.append(QStringLiteral("  %1  →  %2").arg(token, suggestion));
        if (Prompt::instance().ask(this,
                                   QStringLiteral("連結ムーブ検出 / Concatenated Moves Detected"),
                                   lines.join(QLatin1Char('\n')))) {
            text = ReplayDataParser::fix_concatenated_moves(text, pairs);
            text_edit_->setPlainText(text);
        }
    }
    parsed_data_ = ReplayDataParser::parse(text);
    show_record(parsed_data_);
}

void ReplayImportDialog::on_fetch_clicked()
{
    if (fetching())
        cancel_fetch();
    else
        fetch_url();
}

void ReplayImportDialog::fetch_url()
{
    const QString address = url_edit_->text().trimmed();
    if (address.isEmpty()) {
        show_error(QStringLiteral("Please enter a URL"));
        return;
    }
    preview_->setPlainText(QStringLiteral("Fetching..."));
    fetch_button_->setText(QStringLiteral("Cancel"));
    fetcher_->fetch(QUrl::fromUserInput(address));
}

void ReplayImportDialog::cancel_fetch()
{
    if (!fetching())
        return;
    fetcher_->cancel();
    fetch_ended();
    preview_->setPlainText(QStringLiteral("Fetch cancelled."));
}

bool ReplayImportDialog::fetching() const
{
    return fetcher_->busy();
}

void ReplayImportDialog::fetch_ended()
{
    fetch_button_->setText(QStringLiteral("Fetch"));
}

void ReplayImportDialog::on_fetched(const QString& html, const QUrl& url)
{
    fetch_ended();
    parsed_data_ = ReplayDataParser::parse_reconstruction_page(html, url.toString());
    show_record(parsed_data_);
    if (!parsed_data_)
        return;
    fetched_.push_back(*parsed_data_);
    QString row =
        parsed_data_->cuber_name + QStringLiteral(" - ") + seconds(parsed_data_->total_time_ms);
    if (!parsed_data_->competition.isEmpty())
        row += QStringLiteral(" (%1)").arg(parsed_data_->competition);
    url_list_->addItem(row);
}

void ReplayImportDialog::on_fetch_failed(const QString& message)
{
    fetch_ended();
    parsed_data_.reset();
    show_error(message.isEmpty() ? PARSE_FAILED : message);
}

void ReplayImportDialog::browse_file()
{
    const auto chosen_path = Prompt::instance().get_file_name(
        this, QStringLiteral("Open Exported Replay File"), QString(),
        QStringLiteral("JSON Files (*.json);;All Files (*)"), false);
    if (chosen_path && !chosen_path->isEmpty())
        load_file(*chosen_path);
}

void ReplayImportDialog::load_file(const QString& path)
{
    file_path_edit_->setText(path);
    file_replays_.clear();
    file_list_->clear();
    file_info_label_->clear();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        show_error(QStringLiteral("Error loading file: ") + file.errorString());
        return;
    }
    replay_exchange::ReadResult result = replay_exchange::read_export(file.readAll());
    if (!result.error.isEmpty()) {
        show_error(QStringLiteral("Error loading file: ") + result.error);
        return;
    }

    QString info = QStringLiteral("Sessions: %1 | Total Logs: %2")
                       .arg(result.session_count)
                       .arg(result.total_logs);
    if (!result.problems.isEmpty()) {
        const qsizetype skipped = result.problems.size();
        info += QStringLiteral("\nSkipped %1 %2:")
                    .arg(skipped)
                    .arg(skipped == 1 ? QStringLiteral("replay") : QStringLiteral("replays"));
        for (const QString& problem : result.problems)
            info += QLatin1Char('\n') + problem;
    }
    file_info_label_->setText(info);

    file_replays_ = std::move(result.replays);
    for (const ParsedReplay& replay : file_replays_) {
        QString row = replay.display_name.isEmpty() ? replay.cuber_name + QStringLiteral(" - ") +
                                                          seconds(replay.total_time_ms)
                                                    : replay.display_name;
        if (!replay.session_path.isEmpty())
            row += QStringLiteral(" [%1]").arg(replay.session_path);
        file_list_->addItem(row);
    }
    preview_->setHtml(
        QStringLiteral("<b>Loaded %1 replays from file</b>").arg(file_replays_.size()));
}

void ReplayImportDialog::accept_import()
{
    collected_.clear();
    QWidget* tab = tabs_->currentWidget();
    if (tab == file_tab_) {
        if (file_replays_.empty()) {
            Prompt::instance().warn(
                this, QStringLiteral("Error"),
                QStringLiteral("No replays loaded. Please select a file first."));
            return;
        }
        collected_ = chosen(file_list_, file_replays_);
    } else if (tab == url_tab_ && !fetched_.empty()) {
        collected_ = chosen(url_list_, fetched_);
    }
    if (!collected_.empty()) {
        for (ParsedReplay& record : collected_)
            apply_override(record);
        accept();
        return;
    }

    if (!parsed_data_) {
        // The preview shows the detected size; a size the user picked first still wins.
        const int picked = size_chosen_by_user_ ? size_combo_->currentIndex() : -1;
        preview_text();
        if (picked >= 0)
            size_combo_->setCurrentIndex(picked);
        if (fetching())
            return;  // the fetched record shows in the preview; OK again takes it
    }
    if (!parsed_data_) {
        Prompt::instance().warn(
            this, QStringLiteral("Error"),
            QStringLiteral("Failed to parse replay data. Please check the format."));
        return;
    }
    apply_override(*parsed_data_);
    accept();
}

void ReplayImportDialog::done(int result)
{
    if (fetching()) {
        fetcher_->cancel();
        fetch_ended();
    }
    QDialog::done(result);
}

std::vector<ParsedReplay> ReplayImportDialog::chosen(const QListWidget* list,
                                                     const std::vector<ParsedReplay>& records)
{
    std::vector<int> rows;
    for (const QListWidgetItem* item : list->selectedItems())
        rows.push_back(list->row(item));
    if (rows.empty())
        return records;
    std::sort(rows.begin(), rows.end());
    std::vector<ParsedReplay> picked;
    for (int row : rows)
        if (row >= 0 && static_cast<size_t>(row) < records.size())
            picked.push_back(records[static_cast<size_t>(row)]);
    return picked;
}

void ReplayImportDialog::apply_override(ParsedReplay& record) const
{
    const int size = size_combo_->currentData().toInt();
    if (size == 0 || !size_chosen_by_user_)
        return;
    record.cube_size = size;
    record.puzzle_type = puzzles::type_of_size(size);
}

void ReplayImportDialog::show_error(const QString& text)
{
    preview_->setHtml(
        QStringLiteral("<span style=\"color: red;\">%1</span>").arg(text.toHtmlEscaped()));
}

void ReplayImportDialog::show_record(const std::optional<ParsedReplay>& record)
{
    if (!record) {
        show_error(PARSE_FAILED);
        return;
    }
    const int index = size_combo_->findData(record->cube_size);
    if (index >= 0) {
        size_combo_->setCurrentIndex(index);
        size_chosen_by_user_ = false;
    }

    QString scramble = record->scramble;
    if (scramble.size() > 50)
        scramble = scramble.left(50) + QStringLiteral("...");
    QStringList stage_order;
    QHash<QString, int> stage_counts;
    for (const ImportedMove& move : record->moves) {
        if (!stage_counts.contains(move.stage))
            stage_order.append(move.stage);
        ++stage_counts[move.stage];
    }
    QStringList stages;
    for (const QString& stage : stage_order)
        stages.append(QStringLiteral("%1(%2)").arg(stage).arg(stage_counts.value(stage)));

    const QStringList lines = {
        labelled(QStringLiteral("Cuber:"), or_na(record->cuber_name)),
        labelled(QStringLiteral("Time:"), seconds(record->total_time_ms)),
        labelled(QStringLiteral("Competition:"), or_na(record->competition)),
        labelled(QStringLiteral("Date:"), or_na(record->date)),
        labelled(QStringLiteral("Cube Size:"),
                 puzzles::short_name(record->cube_size) + QStringLiteral(" (detected)")),
        labelled(QStringLiteral("Scramble:"), scramble),
        labelled(QStringLiteral("Moves:"), QStringLiteral("%1 detected").arg(record->moves.size())),
        labelled(QStringLiteral("Stages:"), stages.join(QStringLiteral(", "))),
    };
    preview_->setHtml(lines.join(QStringLiteral("<br>")));
}
