// The real dialogs behind Prompt: what Enter answers.
#include "ui/prompt.h"

#include "domain/solve_data.h"
#include "support/scripted_prompt.h"

#include <QClipboard>
#include <QInputDialog>
#include <QLineEdit>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each case opens a real message box, presses Enter and compares the answer. Ordinary questions
// give true or button index 0. Where a deletion is at stake Enter must not confirm it: the
// question gives false, and the choice with button 2 marked as destructive gives -1, which is no
// button's index.
TEST(PromptDialogs, EnterAnswersTheSafeButtonBeforeADeletion)
{
    const struct
    {
        const char* what;
        std::function<QVariant()> ask;
        QVariant answered;
    } cases[] = {
        {"a plain question", [] { return QVariant(Prompt::instance().ask(nullptr, "Load", "Load it?")); }, true},
        {"before a deletion",
         [] { return QVariant(Prompt::instance().ask(nullptr, "Delete", "Delete 3 logs?", Prompt::Default::No)); },
         false},
        {"a choice with a destructive button",
         [] {
             return QVariant(Prompt::instance().choose(nullptr, "Delete Session", "What should happen?",
                                                       {"Merge", "Close Tab", "Delete All"}, 2));
         },
         -1},
        {"a choice without one",
         [] { return QVariant(Prompt::instance().choose(nullptr, "Not Saved", "Retry?", {"Retry", "Copy"})); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool opened = false;
        // The call under test blocks in the dialog's own event loop. A zero timer set beforehand
        // fires inside that loop, when the box is the active modal widget and can take the key.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            opened = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(c.ask(), c.answered);
        // Shows that the answer came through a real box and not from a shortcut that skipped it.
        EXPECT_TRUE(opened);
    }
}

// A paste of a whole file into a text prompt stops at the longest text the
// program stores.
TEST(PromptDialogs, TextFieldsTakeNoMoreThanTheLongestStoredText)
{
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        opened = true;
        // Three times the limit, so a field without a cap would return a visibly longer text than
        // the size checked below.
        QApplication::clipboard()->setText(QString(3 * MAX_COMMENT_CHARS, QLatin1Char('x')));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Return);
    });
    const std::optional<QString> typed = Prompt::instance().get_text(nullptr, "Comment", "Comment:");
    EXPECT_TRUE(opened);
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->size(), MAX_COMMENT_CHARS);
}

TEST(PromptDialogs, SessionNamesOverTheLimitAreRefusedWithAMessage)
{
    ScriptedPrompt prompt;
    // The answers are used up in this order, one for each get_session_name() call below: too long,
    // padded with spaces, and blank.
    prompt.answer(QString(MAX_SESSION_NAME_CHARS + 1, QLatin1Char('n')));
    prompt.answer(QStringLiteral("  Blindfold  "));
    prompt.answer(QStringLiteral("   "));
    EXPECT_EQ(prompt.get_session_name(nullptr, "New Session", "Name:"), std::nullopt);
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(prompt.asked[1].kind, "warn");
    EXPECT_TRUE(prompt.asked[1].text.contains("at most 200 characters")) << prompt.asked[1].text.toStdString();
    EXPECT_EQ(prompt.get_session_name(nullptr, "New Session", "Name:"), QStringLiteral("Blindfold"));
    EXPECT_EQ(prompt.get_session_name(nullptr, "New Session", "Name:"), std::nullopt);
    // The refused name took two entries, the question and the warning. The padded name and the
    // blank one added a question each, so a blank name is turned down without a message.
    EXPECT_EQ(prompt.asked.size(), 4);
}

}  // namespace
