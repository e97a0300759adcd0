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
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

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

// The check list, the settings and the reverse search's progress have no parent window: each opens
// over the main window, whole on its screen, also when the window sits at the screen's top-right
// corner and partly off it.
TEST_F(SelectItemsWiring, DialogsWithoutAParentOpenOverTheWindowAtTheScreenEdge)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    const QRect Avail = Main().screen()->availableGeometry();
    Main().resize(640, 420);
    Main().move(Avail.right() - 500, Avail.top());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main().frameGeometry().top() == Avail.top(); }, ScanTimeoutMs));
    Core().Selection().SelectIndex(0, true, false);
    Core().Selection().SelectIndex(2, false, true);
    ASSERT_EQ(Core().Selection().Items().size(), 3u);

    QStringList Shown;
    auto ExpectPlaced = [&](QWidget& D) {
        Shown << D.windowTitle();
        const QRect F = D.frameGeometry();
        const QRect Owner = Main().frameGeometry();
        EXPECT_TRUE(Avail.contains(F)) << D.windowTitle().toStdString() << ": " << F.x() << "," << F.y() << " "
                                       << F.width() << "x" << F.height();
        // Centred on the window, moved only as far as the screen's edge asks.
        const int Left = std::clamp(Owner.center().x() - F.width() / 2, Avail.left(), Avail.right() + 1 - F.width());
        const int Top = std::clamp(Owner.center().y() - F.height() / 2, Avail.top(), Avail.bottom() + 1 - F.height());
        EXPECT_LE(std::abs(F.left() - Left), 1) << D.windowTitle().toStdString() << ": " << F.left() << " vs " << Left;
        EXPECT_LE(std::abs(F.top() - Top), 1) << D.windowTitle().toStdString() << ": " << F.top() << " vs " << Top;
    };
    Main().Hooks.RunModal = [&](QDialog& D) {
        D.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&D));
        ExpectPlaced(D);
        D.hide();
        return int(QDialog::Rejected);
    };
    Main().actFileDelete->trigger();
    Main().findChild<QAction*>("actSettings")->trigger();
    Main().Hooks.RunModal = nullptr;
    // The reverse search's progress window, as a search shows it.
    ASSERT_TRUE(Forms.FHTTP);
    Forms.FHTTP->ShowProgress(QStringLiteral("Image search"), QStringLiteral("Uploading image..."));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Forms.FHTTP.get()));
    ExpectPlaced(*Forms.FHTTP);
    Forms.FHTTP->hide();
    EXPECT_EQ(Shown, (QStringList{"Select Images To Delete", "Vireldo Settings", "Image search"}));
    EXPECT_EQ(OnDisk("pics").size(), 4);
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

// "Delete Orphaned Folders" lists the folders that are gone in the check list first; Enter,
// Escape and the close box keep them all (a folder on an unplugged disk is "gone" too), and only
// the folders left checked go when the user presses Delete.
TEST_F(SelectItemsWiring, OrphanedFoldersArePickedInTheCheckListAndKeptByDefault)
{
    for (const char* Sub : {"disk1", "disk2"})
        WritePictures(Sub, 2, "png", {160, 120});
    ASSERT_TRUE(Start());
    for (const char* Sub : {"disk1", "disk2"}) {
        Main().BrowseTo(Folder(Sub), false);
        ASSERT_TRUE(WaitForView(2, Folder(Sub)));
        Core().Workers().FlushThumbnailSaves();
    }
    Main().BrowseTo(Folder("pics"), false);
    ASSERT_TRUE(WaitForView(4, Folder("pics")));
    TDatabaseManager& Db = *Core().Db;
    const int Disk1 = Db.GetImageID(Folder("disk1") + "img0.png").Value();
    const int Disk2 = Db.GetImageID(Folder("disk2") + "img0.png").Value();
    ASSERT_GT(Disk1, 0);
    ASSERT_GT(Disk2, 0);
    // Both "disks" are unplugged.
    ASSERT_TRUE(QDir(Folder("disk1")).removeRecursively());
    ASSERT_TRUE(QDir(Folder("disk2")).removeRecursively());
    auto Stored = [&](int ID) { return bool(Db.LoadImageItemByID(ID, false).Value()); };

    // How the list is answered, with what it showed.
    std::function<void(TFSelectItems&)> Answer;
    QStringList Listed;
    int Lists = 0;
    Main().Hooks.RunModal = [&](QDialog& D) {
        if (auto* S = dynamic_cast<TFSelectItems*>(&D)) {
            ++Lists;
            EXPECT_EQ(S->windowTitle(), "Select Folders To Delete");
            EXPECT_EQ(S->bOK->text(), "Delete");
            EXPECT_EQ(S->DefaultAnswer(), TSelectDefault::Cancel);
            EXPECT_EQ(S->CheckedCount(), S->Count()) << "every folder checked at first";
            Listed.clear();
            for (int I = 0; I < S->Count(); ++I)
                Listed << S->Entry(I).Caption;
            S->show();
            Answer(*S);
            S->hide();
            return S->result();
        }
        auto* F = dynamic_cast<TFSettings*>(&D);
        EXPECT_NE(F, nullptr);
        if (!F)
            return int(QDialog::Rejected);
        F->Folders1Click();
        return int(QDialog::Rejected);
    };

    // The safe ways out: Enter on the list (the default answer), Escape, the close box.
    const struct {
        const char* Way;
        std::function<void(TFSelectItems&)> Do;
    } Kept[] = {
        {"Enter", [](TFSelectItems& S) { QTest::keyClick(S.lbChecks, Qt::Key_Return); }},
        {"Enter on the keypad", [](TFSelectItems& S) { QTest::keyClick(S.lbChecks, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"Escape", [](TFSelectItems& S) { QTest::keyClick(S.lbChecks, Qt::Key_Escape); }},
        {"close box", [](TFSelectItems& S) { S.close(); }},
    };
    for (const auto& K : Kept) {
        SCOPED_TRACE(K.Way);
        Answer = [&](TFSelectItems& S) {
            S.setResult(-1);
            K.Do(S);
            EXPECT_EQ(S.result(), int(QDialog::Rejected)) << "the list was answered";
        };
        const int Before = Lists;
        Main().actSettings->trigger();
        EXPECT_EQ(Lists, Before + 1);
        EXPECT_EQ(Listed, (QStringList{Folder("disk1"), Folder("disk2")}));
        EXPECT_TRUE(Stored(Disk1));
        EXPECT_TRUE(Stored(Disk2));
        EXPECT_EQ(Core().VisibleItems.size(), 4u) << "the view stays when nothing went";
    }

    // disk1 unchecked, Delete pressed: only disk2's rows go; no file is touched.
    Answer = [](TFSelectItems& S) {
        S.SetChecked(0, false);
        S.bOK->click();
    };
    Main().actSettings->trigger();
    Main().Hooks.RunModal = nullptr;
    EXPECT_TRUE(Stored(Disk1));
    EXPECT_FALSE(Stored(Disk2));
    EXPECT_EQ(OnDisk("pics").size(), 4);
}

// The records of missing files are kept by Enter in their check list as well.
TEST_F(SelectItemsWiring, EnterKeepsTheRecordsOfMissingFiles)
{
    ASSERT_TRUE(Start());
    Main().BrowseTo(Folder("other"), false);
    ASSERT_TRUE(WaitForView(4, Folder("other")));
    Core().Workers().FlushThumbnailSaves();
    TDatabaseManager& Db = *Core().Db;
    const int Gone = Db.GetImageID(Folder("other") + "img1.png").Value();
    ASSERT_GT(Gone, 0);
    Main().BrowseTo(Folder("pics"), false);
    ASSERT_TRUE(WaitForView(4, Folder("pics")));
    ASSERT_TRUE(QFile::remove(Folder("other") + "img1.png"));
    int Lists = 0;
    Main().Hooks.RunModal = [&](QDialog& D) {
        if (auto* S = dynamic_cast<TFSelectItems*>(&D)) {
            ++Lists;
            EXPECT_EQ(S->DefaultAnswer(), TSelectDefault::Cancel);
            S->show();
            QTest::keyClick(S->lbChecks, Qt::Key_Return);
            S->hide();
            return S->result();
        }
        if (auto* F = dynamic_cast<TFSettings*>(&D))
            F->Files1Click();
        return int(QDialog::Rejected);
    };
    Main().actSettings->trigger();
    Main().Hooks.RunModal = nullptr;
    EXPECT_EQ(Lists, 1);
    EXPECT_TRUE(Db.LoadImageItemByID(Gone, false).Value());
    EXPECT_EQ(Prompter.Prompts.back().Text, "No orphaned files found.");
}

} // namespace
