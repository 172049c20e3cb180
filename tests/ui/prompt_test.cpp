// The real dialogs behind Prompt: what Enter answers.
#include "ui/prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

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
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            opened = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(c.ask(), c.answered);
        EXPECT_TRUE(opened);
    }
}

}  // namespace
