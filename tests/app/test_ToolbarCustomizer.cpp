// "Customize toolbar" in the assembled program: buttons hidden, hidden ones shown, actions added,
// the buttons' style, all kept in "Window.ini" for the next start; the menus that show the same
// actions are never touched.
#include "AssembledProgram.h"
#include "Form.CustomizeToolbar.h"
#include "Forms.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "ToolbarCustomizer.h"
#include "vdVireldo.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

class ToolbarCustomizer : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePicture("pics", QStringLiteral("a.png"), {64, 48}, 0);
        UseFakeDesktop();
    }

    bool Start() { return AssembledProgram::Start(Folder("pics"), 1); }

    QToolBar* Bar() { return Forms.FMain->MainToolbar(); }
    // The action that stands on the toolbar for Key (a menu button's own action for its menu).
    bool OnBar(const QString& Key)
    {
        for (const TToolbarCustomizer::TEntry& E : Forms.FMain->ToolbarCustomizer()->Entries())
            if (E.Key == Key)
                return E.Shown;
        return false;
    }

    // Runs the dialog: Change gets it before OK; without Change it is cancelled.
    void Customize(const std::function<void(TFCustomizeToolbar&)>& Change)
    {
        Forms.FMain->Hooks.RunModal = [&](QDialog& D) {
            auto* Dialog = dynamic_cast<TFCustomizeToolbar*>(&D);
            EXPECT_NE(Dialog, nullptr);
            if (!Dialog || !Change)
                return int(QDialog::Rejected);
            Change(*Dialog);
            Dialog->accept();
            return Dialog->result();
        };
        ASSERT_TRUE(Forms.FMain->actCustomizeToolbar->isEnabled());
        Forms.FMain->actCustomizeToolbar->trigger();
    }

    static void Check(TFCustomizeToolbar& D, const QString& Key, bool On)
    {
        for (int I = 0; I < D.List()->count(); ++I)
            if (D.List()->item(I)->data(Qt::UserRole).toString() == Key) {
                D.List()->item(I)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
                return;
            }
        ADD_FAILURE() << "no row for " << Key.toStdString();
    }

};

} // namespace

TEST_F(ToolbarCustomizer, ButtonsHiddenShownAndAddedStayForTheNextStart)
{
    ASSERT_TRUE(Start());
    TFMain& M = *Forms.FMain;
    ASSERT_TRUE(OnBar(QStringLiteral("actFileDelete")));
    ASSERT_FALSE(OnBar(QStringLiteral("tbGo")));
    ASSERT_FALSE(OnBar(QStringLiteral("actSelectAll")));
    ASSERT_TRUE(OnBar(QStringLiteral("tbSort")));

    // Cancel changes nothing.
    Customize(nullptr);
    EXPECT_TRUE(OnBar(QStringLiteral("actFileDelete")));

    Customize([](TFCustomizeToolbar& D) {
        Check(D, QStringLiteral("actFileDelete"), false); // a button of the bar
        Check(D, QStringLiteral("tbSort"), false);        // a menu button
        Check(D, QStringLiteral("tbGo"), true);           // hidden from the start
        Check(D, QStringLiteral("actSelectAll"), true);   // an offered action
        D.StyleBox()->setCurrentIndex(2);                 // icons and text
    });
    auto Expect = [&](const char* When) {
        EXPECT_FALSE(OnBar(QStringLiteral("actFileDelete"))) << When;
        EXPECT_FALSE(Bar()->actions().contains(Forms.FMain->actFileDelete)) << When;
        EXPECT_FALSE(OnBar(QStringLiteral("tbSort"))) << When;
        EXPECT_TRUE(OnBar(QStringLiteral("tbGo"))) << When;
        EXPECT_TRUE(OnBar(QStringLiteral("actSelectAll"))) << When;
        EXPECT_TRUE(Bar()->actions().contains(Forms.FMain->actSelectAll)) << When;
        EXPECT_EQ(Bar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << When;
        // The menus still show Delete.
        EXPECT_TRUE(Forms.FMain->actFileDelete->isVisible()) << When;
        EXPECT_TRUE(Forms.FMain->Menu(QStringLiteral("tbMenuEdit"))->actions().contains(Forms.FMain->actFileDelete))
            << When;
        // The added button stands in front of the name filter.
        const QList<QAction*> OnBarNow = Bar()->actions();
        EXPECT_LT(OnBarNow.indexOf(Forms.FMain->actSelectAll), OnBarNow.indexOf(Forms.FMain->tbDebug)) << When;
    };
    Expect("after OK");
    // The added button runs its action.
    M.Core()->Selection().SelectNone();
    QWidget* Button = Bar()->widgetForAction(M.actSelectAll);
    ASSERT_NE(Button, nullptr);
    QTest::mouseClick(Button, Qt::LeftButton);
    EXPECT_EQ(M.Core()->Selection().Items().size(), 1u);

    Stop();
    ASSERT_TRUE(Start());
    Expect("at the next start");

    // Everything back as it was.
    Customize([](TFCustomizeToolbar& D) {
        for (const char* Key : {"actFileDelete", "tbSort"})
            Check(D, QLatin1String(Key), true);
        for (const char* Key : {"tbGo", "actSelectAll"})
            Check(D, QLatin1String(Key), false);
        D.StyleBox()->setCurrentIndex(0);
    });
    EXPECT_TRUE(OnBar(QStringLiteral("actFileDelete")));
    EXPECT_TRUE(OnBar(QStringLiteral("tbSort")));
    EXPECT_FALSE(OnBar(QStringLiteral("tbGo")));
    EXPECT_FALSE(OnBar(QStringLiteral("actSelectAll")));
    EXPECT_EQ(Bar()->toolButtonStyle(), Qt::ToolButtonTextOnly);
    // Delete is back in its own place, before Properties.
    const QList<QAction*> OnBarNow = Bar()->actions();
    EXPECT_EQ(OnBarNow.indexOf(Forms.FMain->actFileDelete) + 1, OnBarNow.indexOf(Forms.FMain->actFileProperties));
}
