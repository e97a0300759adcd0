// Saving from the editor on a real core and catalogue: overwrite with its question and the grid
// entry refreshed, save as in the same folder (a new grid entry with the source's rating, colour
// and categories but its own size, dates and hash), save as elsewhere (catalogued, not in the
// grid), a doubled extension, quick save to a bookmark, and a failed save on a read-only folder.
#include "editor_fixture.h"

#include "vdThumbCache.h"
#include "vdCatalogueEdits.h"
#include "CatalogueTestAccess.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <cerrno>
#include <cstring>

namespace {

struct SaveFixture : EditorFixture {
    int TagA = 0;
    SaveFixture()
    {
        TagA = Core->Db->AddCategory("Holiday", -1, 0).Value();
        EXPECT_GT(TagA, 0);
        TImageItem* P0 = ItemNamed("p0.png");
        EXPECT_TRUE(Core->CatalogueEdits().AddTags({P0}, {TagA}));
        Core->Selection().SelectIndex(P0->DisplayIndex, true, false);
        EXPECT_TRUE(Core->CatalogueEdits().SetRatingOrColor(0, 4));
        EXPECT_TRUE(Core->CatalogueEdits().SetRatingOrColor(1, 2));
    }
    int Rows(const QString& Name)
    {
        TSQLiteStatement St = MainDB(*Core->Db).Prepare("SELECT COUNT(*) FROM Images WHERE Filename=?");
        St.BindText(1, Name.toStdString());
        return St.Step() ? St.ColumnInt(0) : -1;
    }
};

TEST(EditorSave, OverwriteAsksThenWritesAndRefreshesTheFocusedEntry)
{
    SaveFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    E.Actions.tbRotate->trigger();
    // Anything but Yes keeps the file as it was.
    F.Prompts.MessageAnswers = {TMsgResult::No};
    E.Actions.tbSave->trigger();
    EXPECT_EQ(F.Prompts.Prompts.back().Text, "Are you sure you want to overwrite the current image?");
    EXPECT_TRUE(E.Modified());
    EXPECT_EQ(LoadImageFile(F.Dir + "p0.png", 0).Value()->Width(), 200);

    F.Prompts.MessageAnswers = {TMsgResult::Yes};
    E.Actions.tbSave->trigger();
    EXPECT_FALSE(E.Modified());
    auto Loaded = LoadImageFile(F.Dir + "p0.png", 0);
    ASSERT_TRUE(Loaded.Ok());
    const std::unique_ptr<TBitmap32> Written = std::move(Loaded).Value();
    EXPECT_EQ(Written->Width(), 150);
    TImageItem* P0 = F.ItemNamed("p0.png");
    EXPECT_EQ(P0->Width, 150);
    EXPECT_EQ(P0->Height, 200);
    EXPECT_EQ(P0->Size, QFileInfo(F.Dir + "p0.png").size());
    EXPECT_TRUE(P0->RegenerateRequested || F.WaitIdle());
    EXPECT_EQ(F.Rows("p0.png"), 1);
    EXPECT_EQ(F.Core->VisibleItems.size(), 3u);
    // No temp file is left next to it.
    EXPECT_EQ(QDir(F.Dir).entryList(QDir::Files).size(), 3);
}

TEST(EditorSave, SaveAsInTheSameFolderAddsAGridEntryWithTheSourcesOrganisation)
{
    SaveFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const int64_t SourceHash = F.ItemNamed("p0.png")->Hash;
    E.Actions.tbInvert->trigger();
    F.Prompts.FileAnswers = {F.Dir + "copy.png"};
    E.Actions.tbSaveAs->trigger();
    EXPECT_FALSE(E.Modified());
    EXPECT_EQ(E.FileName, F.Dir + "copy.png");
    TImageItem* Copy = F.ItemNamed("copy.png");
    ASSERT_NE(Copy, nullptr);
    EXPECT_NE(Copy->ImageID, 0);
    EXPECT_EQ(Copy->Rating, 4);
    EXPECT_EQ(Copy->Color, 2);
    ASSERT_TRUE(Copy->Categories.has_value());
    EXPECT_EQ(*Copy->Categories, std::vector<int>{F.TagA});
    // Its own file facts, not the source's.
    EXPECT_EQ(Copy->Size, QFileInfo(F.Dir + "copy.png").size());
    TThumbParams Params;
    Params.Thumbnail = F.Core->Thumbnail;
    TThumbResult Own;
    ASSERT_TRUE(CreateThumbnail(F.Dir + "copy.png", Params, Own));
    EXPECT_EQ(Copy->Hash, Own.Hash);
    EXPECT_NE(Copy->Hash, SourceHash);
    EXPECT_EQ(Copy->Modified, Own.Modified);
    ASSERT_TRUE(Copy->HasThumbnail());
    EXPECT_EQ(Copy->Thumbnail->Pixel(5, 5), Own.Thumbnail->Pixel(5, 5));
    EXPECT_EQ(F.Rows("copy.png"), 1);
    // The editor now edits the new file: saving it again adds nothing.
    F.Prompts.MessageAnswers = {TMsgResult::Yes};
    E.Actions.tbInvert->trigger();
    F.Prompts.FileAnswers = {F.Dir + "copy.png"};
    E.Actions.tbSaveAs->trigger();
    EXPECT_EQ(F.Rows("copy.png"), 1);
}

TEST(EditorSave, SaveAsElsewhereCataloguesWithoutAddingToTheGridAndDoubledExtensionIsDropped)
{
    SaveFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const QString Other = F.Tmp.filePath("other") + "/";
    QDir().mkpath(Other);
    E.Actions.tbGrayscale->trigger();
    // "photo.jpg.png" is written as photo.jpg, a JPEG.
    F.Prompts.FileAnswers = {Other + "photo.jpg.png"};
    E.Actions.tbSaveAs->trigger();
    EXPECT_TRUE(QFileInfo::exists(Other + "photo.jpg"));
    EXPECT_FALSE(QFileInfo::exists(Other + "photo.jpg.png"));
    bool Matches = false;
    EXPECT_EQ(DetectImageType(Other + "photo.jpg", Matches), 4);
    EXPECT_EQ(E.ImageFormat, 4);
    EXPECT_EQ(F.Rows("photo.jpg"), 1);
    EXPECT_EQ(F.ItemNamed("photo.jpg"), nullptr);
    EXPECT_EQ(F.Core->VisibleItems.size(), 3u);
    // Again, onto the file that now exists: "Confirm Overwrite", and No writes nothing.
    E.Actions.tbInvert->trigger();
    const auto Before = QFileInfo(Other + "photo.jpg").lastModified();
    F.Prompts.FileAnswers = {Other + "photo.jpg.png"};
    F.Prompts.MessageAnswers = {TMsgResult::No};
    E.Actions.tbSaveAs->trigger();
    EXPECT_EQ(F.Prompts.Prompts.back().Caption, "Confirm Overwrite");
    EXPECT_EQ(F.Prompts.Prompts.back().Text, "photo.jpg already exists.\r\nDo you want to replace it?");
    EXPECT_TRUE(E.Modified());
    EXPECT_EQ(QFileInfo(Other + "photo.jpg").lastModified(), Before);
}

TEST(EditorSave, QuickSaveWritesIntoTheBookmarkInTheChosenFormat)
{
    SaveFixture F;
    const QString Mark = F.Tmp.filePath("mark");
    QDir().mkpath(Mark);
    F.Bookmarks = {{"Nowhere", ""}, {"Mark", Mark}};
    F.Open("p2.jpg");
    TFEditor& E = *F.Editor;
    E.BuildQuickSaveMenu();
    QList<QAction*> Quick;
    for (QAction* A : E.SaveMenu->actions())
        if (A->data().toInt() >= 0 && !A->data().isNull())
            Quick << A;
    ASSERT_EQ(Quick.size(), 2);
    EXPECT_EQ(Quick[1]->text(), "Mark");
    E.Actions.tbFileFmt_PNG->setChecked(true);
    Quick[1]->trigger();
    EXPECT_TRUE(QFileInfo::exists(Mark + "/p2.png"));
    EXPECT_EQ(F.Prompts.Prompts.back().Text, "Saved " + Mark + "/p2.png.");
    // With "Original Format" into a folder holding the name: the overwrite question first.
    E.Actions.tbFileFmt_Orig->setChecked(true);
    QFile::copy(F.Dir + "p2.jpg", Mark + "/p2.jpg");
    F.Prompts.MessageAnswers = {TMsgResult::Cancel};
    Quick[1]->trigger();
    EXPECT_EQ(F.Prompts.Prompts.back().Text, "Are you sure you want to overwrite the current image?");
    // A bookmark without a path asks for a name instead.
    Quick[0]->trigger();
    EXPECT_EQ(F.Prompts.Count("save"), 1);
    // Out of range: nothing.
    E.QuickSave(7);
    EXPECT_EQ(F.Prompts.Count("save"), 1);
}

TEST(EditorSave, AFailedSaveNamesThePathAndKeepsTheWorkingImage)
{
    SaveFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    // A read-only folder; where the user may write anyway (root), a "folder" that is a file.
    QString Locked = F.Tmp.filePath("locked");
    QDir().mkpath(Locked);
    QFile::setPermissions(Locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    int Errno = EACCES;
    if (QFileInfo(Locked).isWritable()) {
        Errno = ENOTDIR;
        Locked = F.Tmp.filePath("plain.txt");
        QFile Plain(Locked);
        ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    }
    E.Actions.tbRotate->trigger();
    const QString Target = Locked + "/out.png";
    F.Prompts.FileAnswers = {Target};
    E.Actions.tbSaveAs->trigger();
    ASSERT_FALSE(F.Prompts.Prompts.empty());
    EXPECT_EQ(F.Prompts.Prompts.back().Caption, "Save Image");
    EXPECT_TRUE(F.Prompts.Prompts.back().Text.contains(Target));
    // The system's own reason, not a guess.
    EXPECT_TRUE(F.Prompts.Prompts.back().Text.contains(QString::fromLocal8Bit(std::strerror(Errno))))
        << F.Prompts.Prompts.back().Text.toStdString();
    EXPECT_EQ(F.Prompts.Prompts.back().Icon, TMsgIcon::Error);
    EXPECT_TRUE(E.Modified());
    EXPECT_EQ(E.FileName, F.Dir + "p0.png");
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 150);
    EXPECT_FALSE(QFileInfo::exists(Target));
    // Leaving asks again, as nothing was saved.
    F.Prompts.MessageAnswers = {TMsgResult::Cancel};
    EXPECT_FALSE(E.QuerySaveChanges());
    QFile::setPermissions(F.Tmp.filePath("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(EditorSave, SaveAsStartsOnTheFilterOfTheFilesExtension)
{
    SaveFixture F;
    // One picture of each kind beside the fixture's.
    const struct {
        const char* Name;
        int Filter;
    } Cases[] = {{"a.png", 2}, {"b.PNG", 2}, {"c.jpg", 3}, {"d.jpeg", 3}, {"e.JPG", 3},
                 {"f.bmp", 4}, {"g.gif", 1}, {"h.tif", 1}, {"i.tiff", 1}};
    for (const auto& C : Cases)
        EditorFixture::Save(MakePicture(40, 30), F.Dir + C.Name);
    F.Core->LoadFolder(F.Dir);
    ASSERT_TRUE(F.WaitIdle());
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        F.Open(C.Name);
        F.Prompts.FileAnswers = {std::nullopt};
        EXPECT_FALSE(F.Editor->SaveAs());
        ASSERT_EQ(F.Prompts.Prompts.back().Kind, "save");
        EXPECT_EQ(F.Prompts.Prompts.back().Text, F.Dir + C.Name);
        EXPECT_EQ(F.Prompts.Prompts.back().FilterIndex, C.Filter);
    }
}

TEST(EditorSave, ANameWithoutExtensionIsWrittenInTheChosenFiltersFormat)
{
    SaveFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const struct {
        int Filter;
        const char* Written;
        TImageFormat Format;
    } Cases[] = {{3, "out3.jpg", ifJPEG}, {4, "out4.bmp", ifBMP}, {2, "out2.png", ifPNG}, {1, "out1.png", ifPNG}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Written);
        E.Actions.tbInvert->trigger();
        const QString Stem = F.Dir + QString::fromLatin1(C.Written).section('.', 0, 0);
        F.Prompts.FileAnswers = {Stem};
        F.Prompts.FilterAnswers = {C.Filter};
        ASSERT_TRUE(E.SaveAs());
        EXPECT_FALSE(QFileInfo::exists(Stem));
        bool Matches = false;
        EXPECT_EQ(DetectImageType(F.Dir + C.Written, Matches), C.Format);
        EXPECT_TRUE(Matches);
        EXPECT_EQ(E.FileName, F.Dir + C.Written);
        EXPECT_EQ(E.ImageFormat, C.Format);
    }
}

} // namespace
