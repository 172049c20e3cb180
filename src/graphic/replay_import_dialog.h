#pragma once

#include "replay/parsed_replay.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QUrl;
class ReconstructionFetcher;

// Reads replays from pasted reconstruction text, a reconstruction page or an
// export file, with an optional size override, for the Graphic Mode tab to store.
class ReplayImportDialog : public QDialog
{
    Q_OBJECT

public:
    // The reconstruction website named to the user; any http(s) address is fetched.
    static inline const QString RECONSTRUCTION_HOST = QStringLiteral("reco.nz");

    explicit ReplayImportDialog(QWidget* parent = nullptr);
    ~ReplayImportDialog() override;

    // The single current record.
    std::optional<ParsedReplay> get_parsed_data() const;
    // All records to import: the collected list, else the single record, else none.
    std::vector<ParsedReplay> get_parsed_data_list() const;

    // "Preview": parses the pasted text, or fetches it when it is an address.
    void preview_text();
    // Starts fetching the address in the URL field (a running fetch is replaced).
    void fetch_url();
    void cancel_fetch();
    bool fetching() const;
    // "Browse...": asks for an export file and loads it.
    void browse_file();
    void load_file(const QString& path);
    // OK: collects the records of the current tab and closes, or explains why not.
    void accept_import();

    // A running fetch ends with the dialog.
    void done(int result) override;

private:
    QWidget* build_text_tab();
    QWidget* build_url_tab();
    QWidget* build_file_tab();
    void on_fetch_clicked();
    void on_fetched(const QString& html, const QUrl& url);
    void on_fetch_failed(const QString& message);
    void fetch_ended();
    void show_record(const std::optional<ParsedReplay>& record);
    void show_error(const QString& text);
    // The records of the list's selected rows, or all of them with none selected.
    static std::vector<ParsedReplay> chosen(const QListWidget* list,
                                            const std::vector<ParsedReplay>& records);
    void apply_override(ParsedReplay& record) const;

    std::optional<ParsedReplay> parsed_data_;
    std::vector<ParsedReplay> collected_;
    std::vector<ParsedReplay> fetched_;
    std::vector<ParsedReplay> file_replays_;
    ReconstructionFetcher* fetcher_;
    // A size shown because a preview detected it is no override of other records;
    // only one the user picks is.
    bool size_chosen_by_user_ = false;

    QTabWidget* tabs_;
    QWidget* text_tab_;
    QWidget* url_tab_;
    QWidget* file_tab_;
    QPlainTextEdit* text_edit_;
    QPushButton* preview_button_;
    QLineEdit* url_edit_;
    QPushButton* fetch_button_;
    QListWidget* url_list_;
    QLineEdit* file_path_edit_;
    QPushButton* browse_button_;
    QListWidget* file_list_;
    QLabel* file_info_label_;
    QTextEdit* preview_;
    QComboBox* size_combo_;
    QPushButton* ok_button_;
    QPushButton* cancel_button_;
};
