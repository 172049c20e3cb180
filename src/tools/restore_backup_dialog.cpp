#include "tools/restore_backup_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

RestoreBackupDialog::RestoreBackupDialog(const QString& backup_folder, QWidget* parent)
    : QDialog(parent)
    , backups_(BackupStore(backup_folder).list())
{
    setObjectName(QStringLiteral("restore_backup_dialog"));
    setWindowTitle(QStringLiteral("Restore from Backup / バックアップから復元"));
    setMinimumSize(620, 360);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    folder_label_ =
        new QLabel(QStringLiteral("Folder / フォルダ: %1").arg(QDir(backup_folder).absolutePath()), this);
    folder_label_->setObjectName(QStringLiteral("folder_label"));
    folder_label_->setWordWrap(true);
    layout->addWidget(folder_label_);

    table_ = new QTableWidget(static_cast<int>(backups_.size()), 4, this);
    table_->setObjectName(QStringLiteral("backup_table"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Date / 日時"), QStringLiteral("Reason / 理由"),
                                       QStringLiteral("Files / ファイル"), QStringLiteral("Size / サイズ")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int row = 0; row < static_cast<int>(backups_.size()); ++row) {
        const BackupEntry& entry = backups_[static_cast<size_t>(row)];
        const QStringList cells = {entry.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   reason_text(entry.reason), entry.files.join(QStringLiteral(", ")),
                                   size_text(entry.bytes)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, item);
        }
    }
    layout->addWidget(table_);

    empty_label_ = new QLabel(QStringLiteral("No backups yet. / バックアップはまだありません。"), this);
    empty_label_->setObjectName(QStringLiteral("empty_label"));
    empty_label_->setVisible(backups_.empty());
    layout->addWidget(empty_label_);

    auto* note = new QLabel(QStringLiteral("The current files are backed up before the restore.\n"
                                           "復元の前に現在のファイルをバックアップします。"),
                            this);
    note->setObjectName(QStringLiteral("note_label"));
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    restore_button_ = new QPushButton(QStringLiteral("♻️ Restore / 復元"), this);
    restore_button_->setObjectName(QStringLiteral("restore_button"));
    restore_button_->setEnabled(false);
    cancel_button_ = new QPushButton(QStringLiteral("Cancel / キャンセル"), this);
    cancel_button_->setObjectName(QStringLiteral("cancel_button"));
    buttons->addWidget(restore_button_);
    buttons->addWidget(cancel_button_);
    layout->addLayout(buttons);

    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { restore_button_->setEnabled(!table_->selectionModel()->selectedRows().isEmpty()); });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        table_->selectRow(row);
        on_restore();
    });
    connect(restore_button_, &QPushButton::clicked, this, &RestoreBackupDialog::on_restore);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
}

RestoreBackupDialog::~RestoreBackupDialog() = default;

QString RestoreBackupDialog::reason_text(const QString& reason)
{
    if (reason == QLatin1String("close"))
        return QStringLiteral("On close / 終了時");
    if (reason == QLatin1String("solves"))
        return QStringLiteral("After solves / ソルブ後");
    if (reason == QLatin1String("restore"))
        return QStringLiteral("Before a restore / 復元前");
    if (reason == QLatin1String("manual"))
        return QStringLiteral("Manual / 手動");
    return reason;
}

QString RestoreBackupDialog::size_text(qint64 bytes)
{
    constexpr double MB = 1024.0 * 1024.0;
    if (static_cast<double>(bytes) < MB)
        return QStringLiteral("%1 KB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / MB, 0, 'f', 2);
}

void RestoreBackupDialog::on_restore()
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    chosen_ = backups_.at(static_cast<size_t>(rows.first().row()));
    accept();
}
