// The select-items check list in the assembled program: deleting several files confirms them in it
// (only the checked ones go, to a trash kept in the temp folder), and the settings dialog's
// "Delete Orphaned Files" lets the user pick the records to drop. The modal runs are answered
// through the main window's modal hook, as a user would press the buttons.
#include "Form.SelectItems.h"
#include "vdCoreTestHooks.h"
#include "Form.Settings.h"
#include "AssembledProgram.h"
#include "Forms.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakePrompter.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "vdThumbWorkers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class SelectItemsWiring : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        for (const char* Sub : {"pics", "other"})
            WritePictures(Sub, 4, "png", {160, 120}, 20);
        // The trash of these tests lies in the temp folder.
        OldHome = qgetenv("HOME");
        OldData = qgetenv("XDG_DATA_HOME");
        ASSERT_TRUE(QDir().mkpath(Tmp.filePath("home/data")));
        qputenv("HOME", QFile::encodeName(Tmp.filePath("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Tmp.filePath("home/data")));
    }
    void TearDown() override
    {
        Forms = TForms();
        qputenv("HOME", OldHome);
        if (OldData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", OldData);
    }

    bool Start() { return AssembledProgram::Start(Folder("pics"), 4) && Forms.FSelectItems; }

    TImageItem* Item(const QString& Name)
    {
        for (const TImageItem* I : Core().VisibleItems)
            if (I->Name == Name)
                return TCoreTestHooks(Core()).Writable(I);
        return nullptr;
    }
    QStringList OnDisk(const char* Sub) const { return QDir(Folder(Sub)).entryList(QDir::Files, QDir::Name); }
    QStringList Trashed() const
    {
        return QDir(Tmp.filePath("home/data/Trash/files")).entryList(QDir::Files, QDir::Name);
    }

    QByteArray OldHome, OldData;
};

TEST_F(SelectItemsWiring, DeletingSeveralFilesTrashesOnlyTheCheckedOnes)
{
    ASSERT_TRUE(Start());
    QAction* Delete = Main().actFileDelete;
    ASSERT_NE(Delete, nullptr);
    Core().Selection().SelectIndex(0, true, false);
    Core().Selection().SelectIndex(2, false, true);
    ASSERT_EQ(Core().Selection().Items().size(), 3u);
    ASSERT_EQ(Core().Selection().Focused()->Name, "img2.png");

    // Cancel deletes nothing and gives the grid back its focused image alone.
    int Runs = 0;
    Main().Hooks.RunModal = [&](QDialog& D) {
        ++Runs;
        auto* S = dynamic_cast<TFSelectItems*>(&D);
        EXPECT_NE(S, nullptr);
        if (!S)
            return int(QDialog::Rejected);
        EXPECT_EQ(S->windowTitle(), "Select Images To Delete");
        EXPECT_EQ(S->bOK->text(), "Delete");
        EXPECT_EQ(S->Count(), 3);
        EXPECT_EQ(S->CheckedCount(), 3);
        S->bCancel->click();
        return S->result();
    };
    Delete->trigger();
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(OnDisk("pics").size(), 4);
    EXPECT_EQ(Prompter.Count("message"), 0) << "no count question besides the list";
    ASSERT_NE(Core().Selection().Focused(), nullptr);
    EXPECT_EQ(Core().Selection().Items().Copy(), std::vector<const TImageItem*>{Item("img2.png")});

    // Confirmed with img1 unchecked: img0 and img2 go to the trash, the focus moves on to img3.
    Core().Selection().SelectIndex(0, true, false);
    Core().Selection().SelectIndex(2, false, true);
    Main().Hooks.RunModal = [&](QDialog& D) {
        auto* S = dynamic_cast<TFSelectItems*>(&D);
        if (!S)
            return int(QDialog::Rejected);
        for (int I = 0; I < S->Count(); ++I)
            if (S->Entry(I).Caption == "img1.png")
                S->SetChecked(I, false);
        EXPECT_EQ(S->CheckedCount(), 2);
        S->bOK->click();
        return S->result();
    };
    Delete->trigger();
    EXPECT_EQ(OnDisk("pics"), (QStringList{"img1.png", "img3.png"}));
    EXPECT_EQ(Trashed(), (QStringList{"img0.png", "img2.png"}));
    ASSERT_EQ(Core().VisibleItems.size(), 2u);
    ASSERT_NE(Core().Selection().Focused(), nullptr);
    EXPECT_EQ(Core().Selection().Focused()->Name, "img3.png");
    EXPECT_EQ(Prompter.Count("message"), 0);

    // One selected image is still one question.
    Core().Selection().SelectIndex(0, true, false);
    Prompter.MessageAnswers = {TMsgResult::No};
    Delete->trigger();
    EXPECT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(OnDisk("pics").size(), 2);
    Main().Hooks.RunModal = nullptr;
}

TEST_F(SelectItemsWiring, OrphanedRecordsArePickedInTheCheckList)
{
    ASSERT_TRUE(Start());
    // Catalogue a second folder, go back, and let two of its files vanish behind the program.
    Main().BrowseTo(Folder("other"), false);
    ASSERT_TRUE(WaitForView(4, Folder("other")));
    Core().Workers().FlushThumbnailSaves();
    TDatabaseManager& Db = *Core().Db;
    const int Gone1 = Db.GetImageID(Folder("other") + "img1.png").Value();
    const int Gone3 = Db.GetImageID(Folder("other") + "img3.png").Value();
    ASSERT_GT(Gone1, 0);
    ASSERT_GT(Gone3, 0);
    Main().BrowseTo(Folder("pics"), false);
    ASSERT_TRUE(WaitForView(4, Folder("pics")));
    ASSERT_TRUE(QFile::remove(Folder("other") + "img1.png"));
    ASSERT_TRUE(QFile::remove(Folder("other") + "img3.png"));

    QStringList Offered;
    Main().Hooks.RunModal = [&](QDialog& D) {
        if (auto* S = dynamic_cast<TFSelectItems*>(&D)) {
            EXPECT_EQ(S->windowTitle(), "Select Images To Delete");
            for (int I = 0; I < S->Count(); ++I)
                Offered << S->Entry(I).Caption;
            // Records of missing files are no images of the view: the grid keeps its selection.
            const std::vector<const TImageItem*> Before = Core().Selection().Items().Copy();
            for (int I = 0; I < S->Count(); ++I)
                if (S->Entry(I).Caption == "img3.png")
                    S->SetChecked(I, false);
            EXPECT_EQ(Core().Selection().Items().Copy(), Before);
            S->bOK->click();
            return S->result();
        }
        auto* F = dynamic_cast<TFSettings*>(&D);
        EXPECT_NE(F, nullptr);
        if (!F)
            return int(QDialog::Rejected);
        F->Files1Click();
        F->bCancel->click();
        return F->result();
    };
    Main().actSettings->trigger();
    Main().Hooks.RunModal = nullptr;
    Offered.sort();
    EXPECT_EQ(Offered, (QStringList{"img1.png", "img3.png"}));
    ASSERT_GE(Prompter.Count("message"), 1);
    EXPECT_EQ(Prompter.Prompts.back().Text, "1 orphaned files removed from database.");
    EXPECT_FALSE(Db.LoadImageItemByID(Gone1, false).Value());
    EXPECT_TRUE(Db.LoadImageItemByID(Gone3, false).Value());
    EXPECT_EQ(OnDisk("other").size(), 2) << "no file is touched";
}

} // namespace
