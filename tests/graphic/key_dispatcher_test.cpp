#include "graphic/key_dispatcher.h"
#include "graphic/virtual_keyboard_widget.h"
#include "settings/settings_manager.h"
#include "support/kestrune_test.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Stands in for the Graphic Mode tab: it takes strong focus and hands its key
// events to the dispatcher, as the tab does.
class Host : public QWidget
{
public:
    Host()
    {
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        field->setFocusPolicy(Qt::ClickFocus);
        keyboard = new VirtualKeyboardWidget(this);
        layout->addWidget(field);
        layout->addWidget(keyboard);
        dispatcher = new KeyDispatcher(keyboard, this);
        QObject::connect(dispatcher, &KeyDispatcher::move_requested, this, [this](const QString& m) { log << "move " + m; });
        QObject::connect(dispatcher, &KeyDispatcher::reset_requested, this, [this] { log << "reset"; });
        QObject::connect(dispatcher, &KeyDispatcher::scramble_requested, this, [this] { log << "scramble"; });
        QObject::connect(dispatcher, &KeyDispatcher::solved_requested, this, [this] { log << "solved"; });
        QObject::connect(dispatcher, &KeyDispatcher::tree_step_requested, this, [this](KeyDispatcher::TreeStep step) {
            log << QStringLiteral("tree %1").arg(static_cast<int>(step));
        });
    }

    QLineEdit* field;
    VirtualKeyboardWidget* keyboard;
    KeyDispatcher* dispatcher;
    QStringList log;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!dispatcher->handle_key_press(event))
            QWidget::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!dispatcher->handle_key_release(event))
            QWidget::keyReleaseEvent(event);
    }
};

class KeyDispatchTest : public KestruneTest
{
protected:
    void SetUp() override
    {
        KestruneTest::SetUp();
        host = std::make_unique<Host>();
        host->resize(800, 300);
        host->show();
        host->activateWindow();
        host->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override
    {
        host.reset();
        KestruneTest::TearDown();
    }

    QStringList click(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        host->log.clear();
        QTest::keyClick(host.get(), key, modifiers);
        return host->log;
    }

    std::unique_ptr<Host> host;
};

TEST(KeyResolutionTest, ShiftedSymbolsGiveTheirKeysBaseCharacter)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString id;
    };
    const std::vector<Case> cases = {
        {Qt::Key_I, Qt::NoModifier, "I"},
        {Qt::Key_I, Qt::ShiftModifier, "I"},
        {Qt::Key_Exclam, Qt::ShiftModifier, "1"},      // US layout
        {Qt::Key_Plus, Qt::ShiftModifier, ";"},        // Japanese layout
        {Qt::Key_Colon, Qt::ShiftModifier, ";"},
        {Qt::Key_Question, Qt::ShiftModifier, "/"},
        {Qt::Key_Plus, Qt::NoModifier, "+"},           // no Shift: the symbol itself
        {Qt::Key_Semicolon, Qt::NoModifier, ";"},
        {Qt::Key_Comma, Qt::NoModifier, ","},
        {Qt::Key_Space, Qt::NoModifier, "SPACE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(KeyDispatcher::_resolve_physical_key(c.key, c.modifiers), c.id);
    }
}

TEST_F(KeyDispatchTest, CharacterKeysTurnTheBoundMovesOfBothLayers)
{
    SettingsManager& s = SettingsManager::instance();
    s.key_maps_by_size[3]["1"] = "M2";
    host->keyboard->apply_settings();  // as the tab is told after a settings change
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {Qt::Key_I, Qt::NoModifier, {"move R"}},
        {Qt::Key_I, Qt::ShiftModifier, {"move r"}},
        {Qt::Key_H, Qt::ShiftModifier, {"move F"}},  // no Shift binding: the normal one
        {Qt::Key_Exclam, Qt::ShiftModifier, {"move M2"}},
        {Qt::Key_Plus, Qt::ShiftModifier, {"move y"}},
        {Qt::Key_V, Qt::NoModifier, {}},  // unbound on the 3x3x3
        {Qt::Key_F1, Qt::NoModifier, {"tree 0"}},
        {Qt::Key_F2, Qt::NoModifier, {"tree 1"}},
        {Qt::Key_F3, Qt::NoModifier, {"tree 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        EXPECT_EQ(click(c.key, c.modifiers), c.expected);
    }
    host->keyboard->set_cube_size(4);
    EXPECT_EQ(click(Qt::Key_U), QStringList{"move r"});
    host->keyboard->set_puzzle_type("square1");
    EXPECT_EQ(click(Qt::Key_Slash, Qt::ShiftModifier), QStringList{"move /'"});
    // Skewb has no Shift layer of its own: the cube's applies.
    host->keyboard->set_puzzle_type("skewb");
    EXPECT_EQ(click(Qt::Key_I, Qt::ShiftModifier), QStringList{"move r"});
}

TEST_F(KeyDispatchTest, MappedShiftKeysHoldTheShiftLayer)
{
    SettingsManager& s = SettingsManager::instance();
    s.key_maps_by_size[3]["V"] = "Shift";
    s.shift_keys = {"SHIFT", "C"};
    host->keyboard->apply_settings();
    for (const Qt::Key shift_key : {Qt::Key_V, Qt::Key_C}) {
        SCOPED_TRACE(QKeySequence(shift_key).toString().toStdString());
        host->log.clear();
        QTest::keyPress(host.get(), shift_key);
        EXPECT_TRUE(host->keyboard->shift_pressed());
        EXPECT_TRUE(host->keyboard->active_keys().contains(QKeySequence(shift_key).toString()));
        QTest::keyClick(host.get(), Qt::Key_I);
        QTest::keyRelease(host.get(), shift_key);
        EXPECT_FALSE(host->keyboard->shift_pressed());
        QTest::keyClick(host.get(), Qt::Key_I);
        EXPECT_EQ(host->log, (QStringList{"move r", "move R"}));  // the Shift key itself turns nothing
    }
    // The Shift key proper, and its highlight.
    QTest::keyPress(host.get(), Qt::Key_Shift);
    EXPECT_TRUE(host->keyboard->active_keys().contains("SHIFT"));
    QTest::keyRelease(host.get(), Qt::Key_Shift);
    EXPECT_FALSE(host->keyboard->shift_pressed());
    EXPECT_FALSE(host->keyboard->active_keys().contains("SHIFT"));
}

TEST_F(KeyDispatchTest, SpaceEnterAndActionWords)
{
    SettingsManager& s = SettingsManager::instance();
    s.key_maps_by_size[3]["Z"] = "SCR";
    s.key_maps_by_size[3]["X"] = "Reset";
    struct Case
    {
        QString space_action;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"reset", Qt::Key_Space, Qt::NoModifier, {"reset"}},
        {"reset", Qt::Key_Space, Qt::ShiftModifier, {"solved"}},  // whatever the action
        {"M2", Qt::Key_Space, Qt::ShiftModifier, {"solved"}},
        {"M2", Qt::Key_Space, Qt::NoModifier, {"move M2"}},
        {"SCR", Qt::Key_Space, Qt::NoModifier, {"move SCR"}},  // Space compares exactly
        {"none", Qt::Key_Space, Qt::NoModifier, {}},
        {"scr'", Qt::Key_Space, Qt::NoModifier, {"solved"}},
        {"reset", Qt::Key_Return, Qt::NoModifier, {"scramble"}},
        {"reset", Qt::Key_Enter, Qt::NoModifier, {"scramble"}},
        {"reset", Qt::Key_Z, Qt::NoModifier, {"scramble"}},  // character keys ignore case
        {"reset", Qt::Key_X, Qt::NoModifier, {"reset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space_action.toStdString() + " " + QKeySequence(c.key).toString().toStdString());
        s.space_action = c.space_action;
        host->keyboard->apply_settings();
        EXPECT_EQ(click(c.key, c.modifiers), c.expected);
    }
    QTest::keyPress(host.get(), Qt::Key_Space);
    EXPECT_FALSE(host->keyboard->active_keys().contains("SPACE"));
    QTest::keyRelease(host.get(), Qt::Key_Space);
}

TEST_F(KeyDispatchTest, AutoRepeatTextFieldsAndInputMethodKeysTurnNothing)
{
    QKeyEvent first(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, "i", false);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, "i", true);
    QApplication::sendEvent(host.get(), &first);
    QApplication::sendEvent(host.get(), &repeat);
    QApplication::sendEvent(host.get(), &repeat);
    EXPECT_EQ(host->log, QStringList{"move R"});
    EXPECT_TRUE(host->keyboard->active_keys().contains("I"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_I, Qt::NoModifier, "i", false);
    QApplication::sendEvent(host.get(), &release);
    EXPECT_TRUE(host->keyboard->active_keys().isEmpty());

    host->log.clear();
    QTest::mouseClick(host->field, Qt::LeftButton);
    ASSERT_TRUE(host->field->hasFocus());
    QTest::keyClicks(host->field, "ijkf");
    // Keys a line edit leaves alone still reach the tab, which passes them on.
    QTest::keyClick(host.get(), Qt::Key_I);
    QTest::keyClick(host.get(), Qt::Key_Space);
    EXPECT_EQ(host->field->text(), "ijkf");
    EXPECT_TRUE(host->log.isEmpty()) << host->log.join(", ").toStdString();

    host->setFocus();
    QKeyEvent henkan(QEvent::KeyPress, Qt::Key_Henkan, Qt::NoModifier);
    EXPECT_FALSE(host->dispatcher->handle_key_press(&henkan));
    EXPECT_TRUE(host->log.isEmpty());
}

}  // namespace

namespace {

// A key event as the window system delivers it: with its own time, and not
// necessarily flagged when it is a repeat.
void send_timed(QWidget* target, QEvent::Type type, Qt::Key key, ulong timestamp_ms,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(type, key, modifiers, QString(), false);
    event.setTimestamp(timestamp_ms);
    QApplication::sendEvent(target, &event);
}

}  // namespace

TEST_F(KeyDispatchTest, UnflaggedRepeatPairsOfAHeldKeyTurnOnce)
{
    // X11 repeat pairs share their time, or come within moments of each other.
    for (ulong gap : {0ul, 3ul}) {
        host->log.clear();
        send_timed(host.get(), QEvent::KeyPress, Qt::Key_I, 1000);
        for (ulong t = 1660; t < 2000; t += 40) {
            send_timed(host.get(), QEvent::KeyRelease, Qt::Key_I, t);
            send_timed(host.get(), QEvent::KeyPress, Qt::Key_I, t + gap);
            EXPECT_TRUE(host->keyboard->active_keys().contains("I")) << gap;
        }
        send_timed(host.get(), QEvent::KeyRelease, Qt::Key_I, 2100);
        EXPECT_FALSE(host->keyboard->active_keys().contains("I")) << gap;
        // A real second press, a human moment later, turns again.
        send_timed(host.get(), QEvent::KeyPress, Qt::Key_I, 2180);
        send_timed(host.get(), QEvent::KeyRelease, Qt::Key_I, 2250);
        EXPECT_EQ(host->log, QStringList({"move R", "move R"})) << gap;
    }
}

TEST_F(KeyDispatchTest, AnUnflaggedRepeatOfShiftKeepsTheShiftLayer)
{
    send_timed(host.get(), QEvent::KeyPress, Qt::Key_Shift, 1000, Qt::ShiftModifier);
    send_timed(host.get(), QEvent::KeyRelease, Qt::Key_Shift, 1660, Qt::ShiftModifier);
    send_timed(host.get(), QEvent::KeyPress, Qt::Key_Shift, 1660, Qt::ShiftModifier);
    EXPECT_TRUE(host->keyboard->shift_pressed());
    host->log.clear();
    send_timed(host.get(), QEvent::KeyPress, Qt::Key_I, 1700, Qt::ShiftModifier);
    send_timed(host.get(), QEvent::KeyRelease, Qt::Key_I, 1760, Qt::ShiftModifier);
    send_timed(host.get(), QEvent::KeyRelease, Qt::Key_Shift, 1900);
    EXPECT_FALSE(host->keyboard->shift_pressed());
    EXPECT_EQ(host->log, QStringList({"move r"}));
}
