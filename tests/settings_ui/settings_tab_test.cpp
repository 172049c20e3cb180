// The Settings tab through the real window: real clicks and typing, and what
// each change does elsewhere in the program.
#include "app/app_main_window.h"
#include "render/cube_3d_canvas.h"
#include "render/puzzle_3d_canvas.h"
#include "settings/settings_manager.h"
#include "settings_ui/settings_tab.h"
#include "timer/inspection_caller.h"
#include "stats/advanced_stats_widget.h"
#include "storage/backup_store.h"
#include "storage/database_manager.h"
#include "support/kestrune_test.h"
#include "support/scripted_prompt.h"
#include "support/widgets.h"
#include "tables/solve_table_model.h"
#include "timer/main_timer_tab.h"
#include "timer/session_tab_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

class SettingsTabTest : public KestruneTest
{
protected:
    void SetUp() override
    {
        KestruneTest::SetUp();
        open_window();
    }
    void TearDown() override
    {
        window.reset();
        KestruneTest::TearDown();
    }
    void open_window()
    {
        window = std::make_unique<AppMainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settings = window->settings_tab();
    }
    // Shows a sub-tab of the Settings tab, as a user would.
    void show_sub_tab(int index)
    {
        window->main_tabs()->setCurrentIndex(3);
        child<QTabWidget>(settings, "settings_sub_tabs")->setCurrentIndex(index);
        QApplication::processEvents();
    }
    // Radio buttons and check boxes take clicks on their mark and text only,
    // not in the empty width the layout gives them.
    void click(const char* name)
    {
        auto* button = child<QAbstractButton>(settings, name);
        const bool marked = button->inherits("QRadioButton") || button->inherits("QCheckBox");
        QTest::mouseClick(button, Qt::LeftButton, {},
                          marked ? QPoint(6, button->height() / 2) : button->rect().center());
    }

    std::unique_ptr<AppMainWindow> window;
    SettingsTab* settings = nullptr;
};

TEST_F(SettingsTabTest, ThemeSwitchRecoloursTheTimerScreenAndItsTables)
{
    MainTimerTab* timer = window->timer_tab();
    QTableView* table = child<SessionTabManager>(timer, "session_tabs")->view_at(0);
    EXPECT_TRUE(table->styleSheet().contains("#1e1e1e"));
    QSignalSpy changed(settings, &SettingsTab::settings_changed);
    show_sub_tab(0);
    click("light_radio");
    EXPECT_FALSE(SettingsManager::instance().dark_mode);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(child<QLabel>(timer, "scramble_label")->styleSheet(), "color: #000;");
    EXPECT_TRUE(table->styleSheet().contains("background-color: white"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(245, 245, 245));
    EXPECT_TRUE(read_file(SettingsManager::FILE_NAME).contains("\"dark_mode\": false"));
    click("dark_radio");
    EXPECT_TRUE(SettingsManager::instance().dark_mode);
    EXPECT_TRUE(table->styleSheet().contains("#1e1e1e"));
}

TEST_F(SettingsTabTest, AColourReachesTheCubeDrawingsAndACancelChangesNothing)
{
    ScriptedPrompt prompt;
    QSignalSpy changed(settings, &SettingsTab::settings_changed);
    show_sub_tab(1);
    prompt.answer(QVariant());  // the dialog cancelled
    click("cube_color_U");
    EXPECT_EQ(SettingsManager::instance().cube_colors.value("U"), "#FFFFFF");
    EXPECT_EQ(changed.count(), 0);
    prompt.answer("#123456");
    click("cube_color_U");
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(prompt.asked[1].title, "Select Color for U");
    EXPECT_EQ(SettingsManager::instance().cube_colors.value("U"), "#123456");
    EXPECT_EQ(changed.count(), 1);
    // The U centre of the timer screen's drawing and of the preview.
    const int centre = 4;
    EXPECT_EQ(child<Cube3DCanvas>(window->timer_tab(), "cube_canvas")->model.state.at(centre), "#123456");
    EXPECT_EQ(child<Cube3DCanvas>(settings, "settings_preview")->model.state.at(centre), "#123456");
    EXPECT_EQ(child<Cube3DCanvas>(settings, "settings_orientation_preview")->model.state.at(centre), "#123456");
    EXPECT_TRUE(child<QPushButton>(settings, "cube_color_U")->styleSheet().contains("#123456"));

    // A Skewb colour goes to the Skewb's own colours, titled with the puzzle.
    show_sub_tab(3);
    prompt.answer("#00aa00");
    click("skewb_color_F");
    EXPECT_EQ(prompt.asked.last().title, "Select Color for skewb F");
    EXPECT_EQ(SettingsManager::instance().get_puzzle_color("skewb", "F"), "#00aa00");
    EXPECT_EQ(SettingsManager::instance().cube_colors.value("F"), "#00FF00");

    // The timer screen's Skewb takes it, and the view the Skewb sub-tab sets.
    MainTimerTab* timer = window->timer_tab();
    timer->set_puzzle(QStringLiteral("skewb"));
    auto* skewb = child<Puzzle3DCanvas>(timer, "puzzle_canvas");
    const int f_centre = 2;  // U, D, F, ...
    EXPECT_EQ(skewb->model().pieces[f_centre].face_colors.front().toLower(), "#00aa00");
    child<QDoubleSpinBox>(settings, "skewb_rot_x")->setValue(45.0);
    EXPECT_EQ(skewb->view_rot_x, 45.0);
}

TEST_F(SettingsTabTest, ConfirmationsAnsweredBothWays)
{
    ScriptedPrompt prompt;
    SettingsManager& s = SettingsManager::instance();
    show_sub_tab(1);
    s.set_color("R", "#010101");
    prompt.answer(false);
    click("cube_reset_colors");
    EXPECT_EQ(s.cube_colors.value("R"), "#010101");
    EXPECT_EQ(prompt.asked.last().text, "色をデフォルトにリセットしますか？\nReset colors to default?");
    prompt.answer(true);
    click("cube_reset_colors");
    EXPECT_EQ(s.cube_colors.value("R"), "#FF0000");

    // The cube's orientation: no, then yes with its "Done".
    child<QDoubleSpinBox>(settings, "cube_rot_x")->setValue(60.0);
    prompt.answer(false);
    click("cube_reset_orientation");
    EXPECT_EQ(s.cube_3d_default_rot_x, 60.0);
    prompt.answer(true);
    click("cube_reset_orientation");
    EXPECT_EQ(s.cube_3d_default_rot_x, 30.0);
    EXPECT_EQ(s.cube_3d_default_rot_y, -45.0);
    EXPECT_EQ(child<QDoubleSpinBox>(settings, "cube_rot_x")->value(), 30.0);
    EXPECT_EQ(prompt.asked.last().title, "完了 / Done");

    // Every cube size's key map comes back, not only the 3x3x3's.
    s.key_maps_by_size[4]["I"] = "Uw";
    s.key_maps_by_size[2]["I"] = "x";
    prompt.answer(false);
    click("cube_reset_keys");
    EXPECT_EQ(s.key_maps_by_size[4].value("I"), "Uw");
    prompt.answer(true);
    click("cube_reset_keys");
    EXPECT_EQ(s.key_maps_by_size[4].value("I"), "R");
    EXPECT_EQ(s.key_maps_by_size[2].value("I"), "R");
    EXPECT_TRUE(prompt.asked.last().text.startsWith("キューブ / Cubeのキーマッピングをリセットしました。"));

    // Pyraminx's view goes to 20 and 0, in the store and in the fields.
    show_sub_tab(4);
    QSignalSpy changed(settings, &SettingsTab::settings_changed);
    prompt.answer(true);
    click("pyraminx_reset_orientation");
    EXPECT_EQ(s.pyraminx_3d_default_rot_x, 20.0);
    EXPECT_EQ(s.pyraminx_3d_default_rot_y, 0.0);
    EXPECT_EQ(child<QDoubleSpinBox>(settings, "pyraminx_rot_x")->value(), 20.0);
    EXPECT_EQ(child<QDoubleSpinBox>(settings, "pyraminx_rot_y")->value(), 0.0);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SettingsTabTest, WhatAnnouncesItselfAndWhatDoesNot)
{
    QSignalSpy changed(settings, &SettingsTab::settings_changed);
    show_sub_tab(1);
    // The cube's default orientation only moves the small drawing.
    child<QDoubleSpinBox>(settings, "cube_rot_y")->setValue(-90.0);
    EXPECT_EQ(SettingsManager::instance().cube_3d_default_rot_y, -90.0);
    EXPECT_EQ(child<Cube3DCanvas>(settings, "settings_orientation_preview")->view_rot_y, -90.0);
    child<QDoubleSpinBox>(settings, "cube_move_speed")->setValue(0.2);
    EXPECT_EQ(SettingsManager::instance().get_puzzle_move_speed("cube"), 0.2);
    EXPECT_EQ(changed.count(), 0);
    child<QDoubleSpinBox>(settings, "cube_piece_gap")->setValue(0.1);
    EXPECT_EQ(SettingsManager::instance().puzzle_piece_gaps.value("cube"), 0.1);
    EXPECT_EQ(changed.count(), 1);
    show_sub_tab(2);
    child<QDoubleSpinBox>(settings, "square1_rot_x")->setValue(45.0);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SettingsTabTest, ModesReachTheStatisticsAndTheTimer)
{
    AdvancedStatsWidget* stats = window->stats_widget();
    show_sub_tab(0);
    click("calc_manual_radio");
    click("reindex_manual_radio");
    EXPECT_EQ(SettingsManager::instance().stats_calc_mode, "manual");
    EXPECT_FALSE(SettingsManager::instance().auto_reindex_ids);
    window->main_tabs()->setCurrentIndex(1);
    EXPECT_TRUE(child<QPushButton>(stats, "recalc_button")->isVisible());
    EXPECT_TRUE(child<QPushButton>(stats, "reindex_button")->isEnabled());
    show_sub_tab(0);
    click("calc_auto_radio");
    click("reindex_auto_radio");
    window->main_tabs()->setCurrentIndex(1);
    EXPECT_FALSE(child<QPushButton>(stats, "recalc_button")->isVisible());
    EXPECT_FALSE(child<QPushButton>(stats, "reindex_button")->isEnabled());

    // The digits decide how "455" is read.
    MainTimerTab* timer = window->timer_tab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->timer_logic()->current_scramble.isEmpty(); }, 5000));
    for (const auto& [radio, stored] : {std::pair{"digits3_radio", 455}, std::pair{"digits2_radio", 4550}}) {
        show_sub_tab(0);
        click(radio);
        window->main_tabs()->setCurrentIndex(0);
        timer->set_mode(TimerMode::MANUAL_INPUT);
        EXPECT_EQ(child<QLineEdit>(timer, "manual_input")->placeholderText(), stored == 455 ? "0.000" : "0.00");
        QTest::keyClicks(child<QLineEdit>(timer, "manual_input"), "455");
        QTest::keyClick(child<QLineEdit>(timer, "manual_input"), Qt::Key_Return);
        EXPECT_EQ(window->timer_db()->get_all_solves().back().time_ms, stored) << radio;
    }
}

TEST_F(SettingsTabTest, TimerSettingsReachTheTimerAndSurviveARestart)
{
    EXPECT_EQ(window->timer_logic()->hold_duration_us(), 300'000);
    show_sub_tab(0);
    auto* hold = child<QDoubleSpinBox>(settings, "hold_time_spin");
    hold->selectAll();
    QTest::keyClicks(hold, "0.55");
    QTest::keyClick(hold, Qt::Key_Return);
    EXPECT_EQ(SettingsManager::instance().hold_time_ms, 550);
    EXPECT_EQ(window->timer_logic()->hold_duration_us(), 550'000);
    // Past the end of the range: the nearest bound.
    hold->selectAll();
    QTest::keyClicks(hold, "0");
    QTest::keyClick(hold, Qt::Key_Return);
    EXPECT_EQ(window->timer_logic()->hold_duration_us(), 0);
    hold->setValue(2.0);
    EXPECT_EQ(SettingsManager::instance().hold_time_ms, 1000);
    QSignalSpy changed(settings, &SettingsTab::settings_changed);
    auto* focus = child<QCheckBox>(settings, "focus_check");
    QTest::mouseClick(focus, Qt::LeftButton, {}, QPoint(8, focus->height() / 2));
    EXPECT_TRUE(SettingsManager::instance().focus_while_timing);
    EXPECT_EQ(changed.count(), 1);
    auto* caller = window->timer_tab()->findChild<InspectionCaller*>("inspection_caller");
    ASSERT_TRUE(caller);
    EXPECT_TRUE(caller->enabled(12));
    auto* call_12 = child<QCheckBox>(settings, "call_12s_check");
    QTest::mouseClick(call_12, Qt::LeftButton, {}, QPoint(8, call_12->height() / 2));
    EXPECT_FALSE(SettingsManager::instance().inspection_call_12s);
    EXPECT_FALSE(caller->enabled(12));
    EXPECT_TRUE(caller->enabled(8));

    window.reset();
    SettingsManager::reset_instance();
    open_window();
    EXPECT_EQ(window->timer_logic()->hold_duration_us(), 1'000'000);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(settings, "hold_time_spin")->value(), 1.0);
    EXPECT_TRUE(child<QCheckBox>(settings, "focus_check")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(settings, "call_12s_check")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(settings, "call_8s_check")->isChecked());
    EXPECT_FALSE(window->timer_tab()->findChild<InspectionCaller*>("inspection_caller")->enabled(12));
}

TEST_F(SettingsTabTest, SquareOneRotationsAreCheckedAndSettingsSurviveARestart)
{
    show_sub_tab(2);
    QLineEdit* rotation = child<QLineEdit>(settings, "square1_rotation");
    rotation->clear();
    QTest::keyClicks(rotation, "z");
    EXPECT_EQ(SettingsManager::instance().square1_initial_rotation, "z");
    QTest::keyClicks(rotation, " q");
    EXPECT_EQ(SettingsManager::instance().square1_initial_rotation, "z");  // refused
    EXPECT_TRUE(child<QLabel>(settings, "square1_rotation_error")->isVisible());
    EXPECT_TRUE(child<QLabel>(settings, "square1_rotation_error")->text().contains("only x, y and z"));
    rotation->clear();
    QTest::keyClicks(rotation, "y x");
    EXPECT_EQ(SettingsManager::instance().square1_initial_rotation, "y x");
    EXPECT_FALSE(child<QLabel>(settings, "square1_rotation_error")->isVisible());

    show_sub_tab(3);
    click("skewb_sarah_radio");
    show_sub_tab(0);
    click("digits3_radio");
    window->close();
    window.reset();
    SettingsManager::reset_instance();
    open_window();
    EXPECT_EQ(SettingsManager::instance().square1_initial_rotation, "y x");
    EXPECT_TRUE(child<QRadioButton>(settings, "skewb_sarah_radio")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(settings, "digits3_radio")->isChecked());
    EXPECT_EQ(child<QLineEdit>(settings, "square1_rotation")->text(), "y x");
}

TEST_F(SettingsTabTest, BackupFolderAndIntervalAreStoredAndUsedAtClose)
{
    QSignalSpy changed(settings, &SettingsTab::settings_changed);
    show_sub_tab(0);
    ScriptedPrompt prompt;
    // Browse starts in the data folder; a cancel changes nothing.
    click("backup_browse_button");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].kind, "get_directory");
    EXPECT_EQ(QDir(prompt.asked[0].text), QDir::current());
    EXPECT_EQ(SettingsManager::instance().backup_folder, "");
    prompt.answer(path("chosen"));
    click("backup_browse_button");
    EXPECT_EQ(child<QLineEdit>(settings, "backup_folder_edit")->text(), path("chosen"));
    EXPECT_EQ(SettingsManager::instance().backup_folder, path("chosen"));

    QLineEdit* folder = child<QLineEdit>(settings, "backup_folder_edit");
    folder->selectAll();
    QTest::keyClicks(folder, " kept here ");
    EXPECT_EQ(SettingsManager::instance().backup_folder, "kept here");
    QSpinBox* every = child<QSpinBox>(settings, "backup_every_spin");
    EXPECT_EQ(every->value(), 100);
    every->selectAll();
    QTest::keyClicks(every, "0");
    EXPECT_EQ(SettingsManager::instance().backup_every_solves, 0);
    EXPECT_EQ(changed.count(), 0);  // read where backups are taken

    window->close();
    window.reset();
    EXPECT_EQ(BackupStore(QStringLiteral("kept here")).list().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(path("chosen")));
    SettingsManager::reset_instance();
    open_window();
    EXPECT_EQ(child<QLineEdit>(settings, "backup_folder_edit")->text(), "kept here");
    EXPECT_EQ(child<QSpinBox>(settings, "backup_every_spin")->value(), 0);

    // Values changed elsewhere show when the tab comes back.
    SettingsManager::instance().backup_folder = QStringLiteral("elsewhere");
    SettingsManager::instance().backup_every_solves = 250;
    window->main_tabs()->setCurrentIndex(0);
    window->main_tabs()->setCurrentIndex(3);
    EXPECT_EQ(child<QLineEdit>(settings, "backup_folder_edit")->text(), "elsewhere");
    EXPECT_EQ(child<QSpinBox>(settings, "backup_every_spin")->value(), 250);
}

TEST_F(SettingsTabTest, StoredValuesOutsideTheChoicesShowTheDefaultChoice)
{
    SettingsManager& s = SettingsManager::instance();
    s.manual_input_decimal_digits = 5;
    s.skewb_notation_mode = "other";
    s.dark_mode = false;
    window->main_tabs()->setCurrentIndex(3);  // refreshes every control
    EXPECT_TRUE(child<QRadioButton>(settings, "digits2_radio")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(settings, "skewb_wca_radio")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(settings, "light_radio")->isChecked());
}

TEST_F(SettingsTabTest, ALanguageSwitchRelabelsTheTextsOfTheTable)
{
    EXPECT_EQ(child<QRadioButton>(settings, "calc_auto_radio")->text(), "自動（データ変更時に全件計算）");
    window->language_action("en")->trigger();
    EXPECT_EQ(child<QRadioButton>(settings, "calc_auto_radio")->text(), "Auto (Full calculation on data change)");
    EXPECT_EQ(child<QRadioButton>(settings, "skewb_sarah_radio")->text(), "Sarah's Method Notation (F, R, L, B)");
}

}  // namespace
