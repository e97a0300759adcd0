// The example scripts of docs/examples, run from the scripts menu of the assembled program on a
// folder of real pictures: what they print and what they change is what their headers promise.
#include "Form.ScriptHandler.h"
#include "AssembledProgram.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "vdCatalogueEdits.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class ScriptExamples : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        // Two landscape PNGs, one portrait PNG, one portrait JPEG.
        WritePicture("pics", "a.png", {160, 120}, 0);
        WritePicture("pics", "b.png", {200, 100}, 1);
        WritePicture("pics", "c.png", {90, 140}, 2);
        WritePicture("pics", "d.jpg", {100, 150}, 3);
        const QString Examples = QStringLiteral(VIRELDO_EXAMPLES_DIR);
        ASSERT_TRUE(QDir().mkpath(Folder("scripts")));
        for (const char* Name : {"folder-summary.pas", "tag-portraits.pas"})
            ASSERT_TRUE(QFile::copy(Examples + QLatin1String(Name), Folder("scripts") + QLatin1String(Name)))
                << Name;
    }

    // Clicks the scripts menu's item with the caption.
    void Click(const QString& Caption)
    {
        QMenu* Menu = Forms.FMain->Menu(QStringLiteral("tbScripts"));
        for (QAction* A : Menu->actions())
            if (A->text() == Caption) {
                A->trigger();
                return;
            }
        ADD_FAILURE() << "no script item " << Caption.toStdString();
    }
    QString Output() { return Forms.FScript.Script->Text(); }
};

} // namespace

TEST_F(ScriptExamples, FolderSummaryCountsFormatsAndShapesAndNamesTheBestRated)
{
    ASSERT_TRUE(Start(Folder("pics"), 4));
    TVireldo& C = *Forms.FMain->Core();
    for (size_t I = 0; I < C.VisibleItems.size(); ++I)
        if (C.VisibleItems[I]->Name == "c.png")
            C.Selection().SelectIndex(int(I), true, false);
    ASSERT_TRUE(C.CatalogueEdits().SetRatingOrColor(0, 5));
    Click(QStringLiteral("Folder summary"));
    EXPECT_EQ(Output(), QStringLiteral("Rated 5: c.png\n4 pictures: 2 landscape, 2 portrait\n  png: 3\n  jpg: 1"));
}

TEST_F(ScriptExamples, TagPortraitsTagsAndSelectsThePortraitPictures)
{
    ASSERT_TRUE(Start(Folder("pics"), 4));
    Click(QStringLiteral("Tag portrait pictures"));
    TVireldo& C = *Forms.FMain->Core();
    QStringList Tagged, Selected;
    for (const TImageItem* I : C.VisibleItems)
        if (I->Tagged)
            Tagged << I->Name;
    for (const TImageItem* I : C.Selection().Items())
        Selected << I->Name;
    Tagged.sort();
    Selected.sort();
    EXPECT_EQ(Tagged, (QStringList{"c.png", "d.jpg"}));
    EXPECT_EQ(Selected, (QStringList{"c.png", "d.jpg"}));
    EXPECT_EQ(Output(), QStringLiteral("2 portrait pictures tagged and selected"));
}

// A script that fetches a picture of another folder reads it without showing it: the grid keeps
// the folder's four pictures and the folder summary counts only those.
TEST_F(ScriptExamples, AFetchedPictureIsNeitherShownNorCountedInTheSummary)
{
    WritePicture("other", "far.png", {300, 100}, 4);
    const QString Far = Folder("other") + QStringLiteral("far.png");
    QFile Script(Folder("scripts") + QStringLiteral("fetch.pas"));
    ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
    Script.write("// Title: Fetch far\n"
                 "WriteLn(IntToStr(GetListCount(LIST_VISIBLE)) + ' ' + IntToStr(GetListCount(LIST_IMAGES)));\n"
                 "if FetchImage('" + Far.toUtf8() + "') then WriteLn(GetImageFilename);\n"
                 "WriteLn(IntToStr(GetListCount(LIST_VISIBLE)) + ' ' + IntToStr(GetListCount(LIST_IMAGES)));\n"
                 "if InList(LIST_VISIBLE) then WriteLn('shown') else WriteLn('hidden');\n"
                 "Changed;\n");
    Script.close();
    // The other folder is catalogued first.
    ASSERT_TRUE(Start(Folder("other"), 1));
    ASSERT_TRUE(WaitForRows());
    Forms.FMain->BrowseTo(Folder("pics"), false);
    ASSERT_TRUE(WaitForView(4, Folder("pics")));
    TVireldo& C = *Forms.FMain->Core();

    Click(QStringLiteral("Fetch far"));
    EXPECT_EQ(Output(), QStringLiteral("4 4\nfar.png\n4 5\nhidden"));
    EXPECT_EQ(C.VisibleItems.size(), 4u);
    for (const TImageItem* I : C.VisibleItems)
        EXPECT_TRUE(I->FileName.startsWith(Folder("pics"))) << I->FileName.toStdString();
    Click(QStringLiteral("Folder summary"));
    EXPECT_EQ(Output(), QStringLiteral("4 pictures: 2 landscape, 2 portrait\n  png: 3\n  jpg: 1"));
}
