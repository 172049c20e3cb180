// The restore dialog over a real backups folder: what it lists, in which
// order, and what it hands back.
#include "tools/restore_backup_dialog.h"

#include "support/timer_db_fixture.h"
#include "support/widgets.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

class RestoreBackupDialogTest : public TimerDbTest
{
protected:
    void SetUp() override
    {
        TimerDbTest::SetUp();
        // Two older ones by hand, then a real one of the timer file.
        make_folder("2021-03-04_05-06-07_close", {{"timer_solves.db", 2048}, {"replay_data.db", 1024}});
        make_folder("2021-03-04_05-06-07_solves-2", {{"timer_solves.db", 3 * 1024 * 1024 + 256 * 1024}});
        make_folder("not a backup", {{"timer_solves.db", 10}});
        newest = BackupStore(QStringLiteral("backups")).take({DatabaseManager::TIMER_FILE}, QStringLiteral("restore"));
    }
    void TearDown() override
    {
        dialog.reset();
        TimerDbTest::TearDown();
    }
    void make_folder(const QString& name, const QList<std::pair<QString, int>>& files)
    {
        ASSERT_TRUE(QDir().mkpath(path("backups/" + name)));
        for (const auto& [file, size] : files)
            write_file("backups/" + name + "/" + file, QByteArray(size, 'b'));
    }
    void open(const QString& folder = QStringLiteral("backups"))
    {
        dialog = std::make_unique<RestoreBackupDialog>(folder);
        dialog->show();
        table = child<QTableWidget>(dialog.get(), "backup_table");
        restore = child<QPushButton>(dialog.get(), "restore_button");
    }
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        return cells;
    }
    // A click in the middle of a row's date cell.
    void click_row(int r)
    {
        const QRect cell = table->visualItemRect(table->item(r, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    BackupEntry newest;
    std::unique_ptr<RestoreBackupDialog> dialog;
    QTableWidget* table = nullptr;
    QPushButton* restore = nullptr;
};

TEST_F(RestoreBackupDialogTest, ListsNewestFirstWithDateReasonFilesAndSize)
{
    open();
    EXPECT_EQ(dialog->windowTitle(), "Restore from Backup / バックアップから復元");
    EXPECT_TRUE(child<QLabel>(dialog.get(), "folder_label")->text().endsWith(path("backups")));
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(row(0), QStringList({newest.taken.toString("yyyy-MM-dd HH:mm:ss"), "Before a restore / 復元前",
                                   "timer_solves.db", RestoreBackupDialog::size_text(newest.bytes)}));
    EXPECT_EQ(row(1), QStringList({"2021-03-04 05:06:07", "After solves / ソルブ後", "timer_solves.db", "3.25 MB"}));
    EXPECT_EQ(row(2), QStringList({"2021-03-04 05:06:07", "On close / 終了時", "replay_data.db, timer_solves.db",
                                   "3.0 KB"}));
    EXPECT_FALSE(child<QLabel>(dialog.get(), "empty_label")->isVisible());
}

TEST_F(RestoreBackupDialogTest, RestoreNeedsAChoiceAndHandsItBack)
{
    open();
    EXPECT_FALSE(restore->isEnabled());
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    click_row(2);
    EXPECT_TRUE(restore->isEnabled());
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->chosen().has_value());
    EXPECT_EQ(dialog->chosen()->folder, path("backups/2021-03-04_05-06-07_close"));
    EXPECT_EQ(dialog->chosen()->files, QStringList({"replay_data.db", "timer_solves.db"}));
}

TEST_F(RestoreBackupDialogTest, ADoubleClickChoosesAndCancelChoosesNothing)
{
    open();
    const QRect cell = table->visualItemRect(table->item(0, 1));
    // As a hand does it: the first click of a double click arrives as a click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->chosen().has_value());
    EXPECT_EQ(*dialog->chosen(), newest);

    open();
    click_row(1);
    QTest::mouseClick(child<QPushButton>(dialog.get(), "cancel_button"), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->chosen().has_value());
}

TEST_F(RestoreBackupDialogTest, AFolderWithoutBackupsSaysSo)
{
    for (const char* folder : {"nowhere", "backups/not a backup"}) {
        open(QString::fromLatin1(folder));
        EXPECT_EQ(table->rowCount(), 0) << folder;
        EXPECT_TRUE(child<QLabel>(dialog.get(), "empty_label")->isVisible()) << folder;
        EXPECT_FALSE(restore->isEnabled()) << folder;
    }
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
}

}  // namespace
