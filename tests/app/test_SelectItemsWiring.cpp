// The select-items check list in the assembled program: deleting several files confirms them in it
// (only the checked ones go, to a trash kept in the temp folder), and the settings dialog's
// "Delete Orphaned Files" lets the user pick the records to drop. The modal runs are answered
// through the main window's modal hook, as a user would press the buttons.
#include "Form.SelectItems.h"
#include "Form.Settings.h"
#include "Forms.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakePrompter.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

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

constexpr int ScanTimeoutMs = 30000;

TApplication& App()
{
    static int Argc = 1;
    static char Name[] = "test";
    static char* Argv[] = {Name, nullptr};
    static TApplication* A = new TApplication(Argc, Argv);
    return *A;
}

class SelectItemsWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(Tmp.isValid());
        for (const char* Sub : {"pics", "other"}) {
            ASSERT_TRUE(QDir().mkpath(Tmp.filePath(Sub)));
            for (int I = 0; I < 4; ++I) {
                QImage Img(160 + I * 20, 120, QImage::Format_RGB32);
                QPainter P(&Img);
                P.fillRect(Img.rect(), QColor::fromHsv(I * 60, 200, 200));
                P.end();
                ASSERT_TRUE(Img.save(Tmp.filePath(QStringLiteral("%1/img%2.png").arg(Sub).arg(I)), "PNG"));
            }
        }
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

    QString Folder(const char* Sub) const { return Tmp.filePath(QLatin1String(Sub)) + QLatin1Char('/'); }

    bool WaitForView(const QString& Path, size_t Count)
    {
        TVireldo* C = Forms.FMain->Core();
        return QTest::qWaitFor(
            [&] {
                return C->LoadState() == lsIdle && C->BusyWorkerCount() == 0 && C->CurrentFolder == Path &&
                       C->VisibleItems.size() == Count;
            },
            ScanTimeoutMs);
    }

    bool Start()
    {
        TFMainStart S;
        S.ProgramDir = Tmp.path();
        S.Options.OptPath = {true, true, Folder("pics")};
        Forms = CreateForms(S);
        if (!Forms.FMain || Forms.FMain->StartFailed() || !Forms.FSelectItems)
            return false;
        Forms.FMain->resize(900, 600);
        Forms.FMain->show();
        return WaitForView(Folder("pics"), 4);
    }

    TFMain& Main() { return *Forms.FMain; }
    TVireldo& Core() { return *Forms.FMain->Core(); }
    TImageItem* Item(const QString& Name)
    {
        for (TImageItem* I : Core().VisibleItems)
            if (I->Name == Name)
                return I;
        return nullptr;
    }
    QStringList OnDisk(const char* Sub) const { return QDir(Folder(Sub)).entryList(QDir::Files, QDir::Name); }
    QStringList Trashed() const
    {
        return QDir(Tmp.filePath("home/data/Trash/files")).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir Tmp;
    QByteArray OldHome, OldData;
    TFakePrompter Prompter;
    TScopedSeams Seams{&Prompter, nullptr};
    TForms Forms;
};

TEST_F(SelectItemsWiring, DeletingSeveralFilesTrashesOnlyTheCheckedOnes)
{
    ASSERT_TRUE(Start());
    QAction* Delete = Main().actFileDelete;
    ASSERT_NE(Delete, nullptr);
    Core().SelectIndex(0, true, false);
    Core().SelectIndex(2, false, true);
    ASSERT_EQ(Core().Selection.size(), 3u);
    ASSERT_EQ(Core().Focused->Name, "img2.png");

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
    ASSERT_NE(Core().Focused, nullptr);
    EXPECT_EQ(Core().Selection, std::vector<TImageItem*>{Item("img2.png")});

    // Confirmed with img1 unchecked: img0 and img2 go to the trash, the focus moves on to img3.
    Core().SelectIndex(0, true, false);
    Core().SelectIndex(2, false, true);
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
    ASSERT_NE(Core().Focused, nullptr);
    EXPECT_EQ(Core().Focused->Name, "img3.png");
    EXPECT_EQ(Prompter.Count("message"), 0);

    // One selected image is still one question.
    Core().SelectIndex(0, true, false);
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
    ASSERT_TRUE(WaitForView(Folder("other"), 4));
    Core().FlushThumbnailSaves();
    TDatabaseManager& Db = *Core().Db;
    const int Gone1 = Db.GetImageID(Folder("other") + "img1.png");
    const int Gone3 = Db.GetImageID(Folder("other") + "img3.png");
    ASSERT_GT(Gone1, 0);
    ASSERT_GT(Gone3, 0);
    Main().BrowseTo(Folder("pics"), false);
    ASSERT_TRUE(WaitForView(Folder("pics"), 4));
    ASSERT_TRUE(QFile::remove(Folder("other") + "img1.png"));
    ASSERT_TRUE(QFile::remove(Folder("other") + "img3.png"));

    QStringList Offered;
    Main().Hooks.RunModal = [&](QDialog& D) {
        if (auto* S = dynamic_cast<TFSelectItems*>(&D)) {
            EXPECT_EQ(S->windowTitle(), "Select Images To Delete");
            for (int I = 0; I < S->Count(); ++I)
                Offered << S->Entry(I).Caption;
            // Records of missing files are no images of the view: the grid keeps its selection.
            const std::vector<TImageItem*> Before = Core().Selection;
            for (int I = 0; I < S->Count(); ++I)
                if (S->Entry(I).Caption == "img3.png")
                    S->SetChecked(I, false);
            EXPECT_EQ(Core().Selection, Before);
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
    EXPECT_FALSE(Db.LoadImageItemByID(Gone1, false));
    EXPECT_TRUE(Db.LoadImageItemByID(Gone3, false));
    EXPECT_EQ(OnDisk("other").size(), 2) << "no file is touched";
}

} // namespace
