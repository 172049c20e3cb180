#include "graphic/virtual_keyboard_widget.h"
#include "settings/settings_manager.h"
#include "support/kestrune_test.h"
#include "support/scripted_prompt.h"

#include <QImage>
#include <QTest>

namespace {

class KeyboardTest : public KestruneTest
{
protected:
    void SetUp() override
    {
        KestruneTest::SetUp();
        keyboard = std::make_unique<VirtualKeyboardWidget>();
        keyboard->resize(1012, 160);
        keyboard->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(keyboard.get()));
    }
    void TearDown() override
    {
        keyboard.reset();
        KestruneTest::TearDown();
    }

    // The settings as the next start reads them.
    static SettingsManager& reloaded()
    {
        SettingsManager::reset_instance();
        return SettingsManager::instance();
    }

    std::unique_ptr<VirtualKeyboardWidget> keyboard;
};

TEST_F(KeyboardTest, KeyRectanglesFollowTheRowLayout)
{
    keyboard->repaint();
    const auto& rects = keyboard->key_rects();
    ASSERT_EQ(rects.size(), 43);
    // Width 1012: unit (1012 - 48) / 10 = 96.4; height 160: key (160 - 24) / 5 = 27.2.
    // A row of ten is 964 + 36 wide, centred: it starts at 6.
    EXPECT_EQ(rects.value("1"), QRect(6, 4, 96, 27));
    EXPECT_EQ(rects.value("Q").top(), 35);
    EXPECT_EQ(rects.value("SPACE").width(), 385);
    EXPECT_EQ(rects.value("SHIFT").width(), 144);
    // The short bottom row is centred: 7 units and two gaps.
    const int row_width = rects.value("ENTER").right() + 1 - rects.value("SHIFT").left();
    EXPECT_NEAR(rects.value("SHIFT").left(), (1012 - row_width) / 2, 1);
    EXPECT_EQ(keyboard->key_at(rects.value("I").center()), "I");
    EXPECT_EQ(keyboard->key_at(QPoint(1, 1)), "");
    EXPECT_EQ(keyboard->focusPolicy(), Qt::NoFocus);
}

TEST_F(KeyboardTest, ActiveKeysAreDrawnInTheActiveColour)
{
    keyboard->set_active_key("i", true);
    keyboard->repaint();
    const QRect key = keyboard->key_rects().value("I");
    const QImage image = keyboard->grab().toImage();
    EXPECT_EQ(image.pixelColor(key.left() + 3, key.center().y()), QColor(0, 120, 215));
    const QRect other = keyboard->key_rects().value("Q");
    EXPECT_EQ(image.pixelColor(other.left() + 3, other.center().y()), QColor(60, 60, 60));
    keyboard->set_active_key("I", false);
    EXPECT_TRUE(keyboard->active_keys().isEmpty());
}

TEST_F(KeyboardTest, DoubleClickEditsAKeyPerPuzzle)
{
    struct Case
    {
        QString type;
        int size;
        QString puzzle_line;
        QString normal_hint;
        bool shift_field;
    };
    const std::vector<Case> cases = {
        {"cube", 4, "Puzzle: 4x4", "e.g. R, U', M2 (empty to clear, 'shift' for shift key)", true},
        {"square1", 0, "Puzzle: Square-1", "e.g. (1,0), (-1,0), /, y, x (empty to clear)", true},
        {"skewb", 0, "Puzzle: Skewb", "e.g. R, U', L, B (empty to clear)", false},
        {"pyraminx", 0, "Puzzle: Pyraminx", "e.g. R, U', L, B, [u], [r]' (empty to clear)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        ScriptedPrompt prompt;
        prompt.answer(c.shift_field ? QStringList{" R2 ", " x "} : QStringList{" R2 "});
        keyboard->set_puzzle_type(c.type, c.size);
        keyboard->repaint();
        QTest::mouseDClick(keyboard.get(), Qt::LeftButton, {}, keyboard->key_rects().value("V").center());
        ASSERT_EQ(prompt.forms.size(), 1);
        const PromptForm& form = prompt.forms.front();
        EXPECT_EQ(form.title, "Edit Key Mapping: V");
        EXPECT_EQ(form.lines, (QStringList{c.puzzle_line, "Key: V"}));
        EXPECT_EQ(form.fields.front().placeholder, c.normal_hint);
        EXPECT_EQ(form.fields.size(), c.shift_field ? 2 : 1);
        EXPECT_EQ(keyboard->get_move_for_key("V", false), "R2");
        if (c.shift_field) {
            EXPECT_EQ(keyboard->get_move_for_key("V", true), "x");
        }
    }
    // Cube bindings went to the 4x4x4's own map; the Shift one to the one cube Shift map.
    SettingsManager& s = reloaded();
    EXPECT_EQ(s.key_maps_by_size.value(4).value("V"), "R2");
    EXPECT_FALSE(s.key_maps_by_size.value(3).contains("V"));
    EXPECT_EQ(s.shift_key_map.value("V"), "x");
    EXPECT_EQ(s.skewb_key_map.value("V"), "R2");
}

TEST_F(KeyboardTest, ClearingABindingLastsOnlyWhereTheMapIsNotMergedWithDefaults)
{
    ScriptedPrompt prompt;
    keyboard->set_puzzle_type("cube", 4);
    prompt.answer(QStringList{"", ""});
    keyboard->edit_key("D");
    EXPECT_EQ(keyboard->get_move_for_key("D", false), std::nullopt);
    EXPECT_EQ(prompt.forms.front().fields[0].initial, "L");
    EXPECT_EQ(prompt.forms.front().fields[1].initial, "l");

    keyboard->set_puzzle_type("square1");
    prompt.answer(QStringList{"", ""});
    keyboard->edit_key("J");
    EXPECT_EQ(keyboard->get_move_for_key("J", false), std::nullopt);

    SettingsManager& s = reloaded();
    EXPECT_EQ(s.key_maps_by_size.value(4).value("D"), "L");  // merged with the defaults at start
    EXPECT_FALSE(s.shift_key_map.contains("D"));
    EXPECT_FALSE(s.square1_key_map.contains("J"));

    // Cancel changes nothing.
    keyboard->set_puzzle_type("cube", 3);
    ScriptedPrompt cancel;
    keyboard->edit_key("I");
    EXPECT_EQ(keyboard->get_move_for_key("I", false), "R");
}

TEST_F(KeyboardTest, ShiftKeyAssignment)
{
    struct Case
    {
        QString typed;
        QStringList stored;
    };
    const std::vector<Case> cases = {
        {" c, v ,", {"C", "V"}},
        {" , ,  ", {"SHIFT"}},
        {"shift", {"SHIFT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ScriptedPrompt prompt;
        prompt.answer(c.typed);
        keyboard->edit_key("SHIFT");
        ASSERT_EQ(prompt.asked.size(), 1);
        EXPECT_EQ(prompt.asked.front().title, "Shift Key Assignment");
        EXPECT_EQ(reloaded().shift_keys, c.stored);
    }
    ScriptedPrompt prompt;
    prompt.answer("x");
    keyboard->edit_key("SHIFT");
    EXPECT_EQ(prompt.initial_texts, QStringList{"SHIFT"});
    EXPECT_TRUE(keyboard->is_shift_key("x"));
}

TEST_F(KeyboardTest, SpaceAndEnterActions)
{
    struct Case
    {
        QString key;
        QString stored;
        QStringList answer;
        QString preselected;
        QString prefilled;
        QString result;
    };
    const std::vector<Case> cases = {
        {"SPACE", "reset", {"none", " M2 "}, "reset", "", "M2"},
        {"SPACE", "M2", {"none", ""}, "none", "M2", "none"},
        {"SPACE", "M2", {"scr'", "R"}, "none", "M2", "scr'"},
        {"ENTER", "scr", {"reset", ""}, "scr", "", "reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.key + " " + c.stored).toStdString());
        SettingsManager& s = SettingsManager::instance();
        (c.key == "SPACE" ? s.space_action : s.enter_action) = c.stored;
        ScriptedPrompt prompt;
        prompt.answer(c.answer);
        keyboard->edit_key(c.key);
        ASSERT_EQ(prompt.forms.size(), 1);
        const PromptForm& form = prompt.forms.front();
        EXPECT_EQ(form.title, c.key == "SPACE" ? "Space Key Action" : "Enter Key Action");
        EXPECT_EQ(form.fields[0].choices, c.key == "SPACE" ? QStringList({"reset", "scr", "scr'", "none"})
                                                           : QStringList({"scr", "reset", "scr'", "none"}));
        EXPECT_EQ(form.fields[0].initial, c.preselected);
        EXPECT_EQ(form.fields[1].initial, c.prefilled);
        SettingsManager& r = reloaded();
        EXPECT_EQ(c.key == "SPACE" ? r.space_action : r.enter_action, c.result);
    }
}

TEST_F(KeyboardTest, ResetToDefaultRestoresTheCurrentPuzzlesMaps)
{
    SettingsManager& s = SettingsManager::instance();
    s.key_maps_by_size[5]["I"] = "x";
    s.pyraminx_key_map.remove("I");
    keyboard->set_puzzle_type("pyraminx");
    keyboard->reset_to_default();
    EXPECT_EQ(keyboard->get_move_for_key("I", false), "R");
    EXPECT_EQ(s.key_maps_by_size[5].value("I"), "x");  // another puzzle's map is left alone
    keyboard->set_puzzle_type("cube", 5);
    keyboard->reset_to_default();
    EXPECT_EQ(keyboard->get_move_for_key("I", false), "R");
    EXPECT_EQ(reloaded().key_maps_by_size.value(5).value("I"), "R");
}

}  // namespace
