// Converting a picture to BMP, JPEG or PNG beside it: the file, its catalogue entry with the
// categories of the original, and what is refused.
#include "test_vireldo_fixture.h"

#include "TDirectoryWatch.h"

namespace {

struct ConvertFixture : CoreFixture {
    QString dir;
    int tagA = 0, tagB = 0;
    std::vector<QString> told;

    void Open()
    {
        Make(1);
        core->OnError = [this](const TError& e, TMsgIcon) { told.push_back(e.Message); };
        dir = Folder("pics");
        MakeImage(dir + "tagged.jpg", 120, 80, 1);
        MakeImage(dir + "plain.png", 60, 40, 2);
        core->LoadFolder(dir);
        ASSERT_TRUE(WaitIdle());
        tagA = core->Db->AddCategory("Holiday", 0, 0);
        tagB = core->Db->AddCategory("Family", 0, 1);
        TImageItem* t = Item("tagged.jpg");
        ASSERT_TRUE(t);
        for (int tag : {tagA, tagB})
            core->Db->MainDB->Exec("INSERT INTO TagsTree(ImageID, TagID) VALUES(" + std::to_string(t->ImageID) + "," +
                                   std::to_string(tag) + ")");
        t->HasCategories = true;
        t->Rating = 3;
        core->Db->MainDB->Exec("UPDATE Images SET Rating=3 WHERE ImageID=" + std::to_string(t->ImageID));
    }

    TImageItem* Item(const QString& name) const
    {
        for (const auto& i : core->AllItems())
            if (i->Name == name)
                return i.get();
        return nullptr;
    }

    std::vector<int> TagsOf(int imageID)
    {
        std::vector<int> out;
        TSQLiteStatement st = core->Db->MainDB->Prepare("SELECT TagID FROM TagsTree WHERE ImageID=? ORDER BY TagID");
        st.BindAll(imageID);
        while (st.Step())
            out.push_back(st.ColumnInt(0));
        return out;
    }
};

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Convert, ACategorisedPictureIsWrittenCataloguedWithItsCategoriesAndShown)
{
    struct Case {
        const char* target;
        uint8_t format;
    };
    const Case cases[] = {{"tagged.png", ifPNG}, {"tagged.bmp", ifBMP}, {"tagged copy.jpg", ifJPEG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ConvertFixture f;
        f.Open();
        TImageItem* source = f.Item("tagged.jpg");
        const QString target = f.dir + c.target;
        ASSERT_TRUE(f.core->SaveAsFormat(*source, target));

        bool matches = false;
        EXPECT_EQ(DetectImageType(target, matches), c.format);
        EXPECT_TRUE(matches);
        auto decoded = LoadImageFile(target, 0);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->Width(), 120);
        EXPECT_EQ(decoded->Height(), 80);
        // No temp file is left beside it.
        EXPECT_EQ(QDir(f.dir).entryList(QDir::Files | QDir::Hidden).size(), 3);

        TImageItem* copy = f.Item(c.target);
        ASSERT_TRUE(copy);
        EXPECT_EQ(f.core->VisibleItems.back(), copy);
        EXPECT_NE(copy->ImageID, 0);
        EXPECT_NE(copy->ImageID, source->ImageID);
        EXPECT_EQ(copy->FileName, target);
        EXPECT_EQ(copy->Format, c.format);
        EXPECT_TRUE(copy->HasCategories);
        EXPECT_EQ(copy->Rating, 3);
        EXPECT_EQ(copy->Size, QFileInfo(target).size());
        EXPECT_EQ(f.TagsOf(copy->ImageID), (std::vector<int>{f.tagA, f.tagB}));
        EXPECT_EQ(f.TagsOf(source->ImageID), (std::vector<int>{f.tagA, f.tagB}));
        EXPECT_EQ(f.core->Db->GetImageID(target), copy->ImageID);
        // The watch runs again afterwards and does not take the new file for a second one.
        EXPECT_TRUE(f.core->Watch->Active());
        f.core->OnDirectoryChange(caAdded, c.target);
        EXPECT_EQ(f.core->AllItems().size(), 3u);
    }
}

TEST(Convert, AnUncategorisedPictureIsOnlyWritten)
{
    ConvertFixture f;
    f.Open();
    TImageItem* plain = f.Item("plain.png");
    ASSERT_TRUE(f.core->SaveAsFormat(*plain, f.dir + "plain.jpg"));
    EXPECT_TRUE(QFileInfo(f.dir + "plain.jpg").isFile());
    EXPECT_EQ(f.core->AllItems().size(), 2u);
    EXPECT_EQ(f.CataloguedNames(), QStringList({"plain.png", "tagged.jpg"}));
    // The watch did not see the program's own file: let pending notices arrive, then a
    // sentinel copied in proves they were delivered.
    MakeImage(f.tmp.filePath("sentinel.jpg"), 50, 50, 9);
    ASSERT_TRUE(QFile::copy(f.tmp.filePath("sentinel.jpg"), f.dir + "sentinel.jpg"));
    QElapsedTimer t;
    t.start();
    while (!f.Item("sentinel.jpg") && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(f.Item("sentinel.jpg"));
    EXPECT_FALSE(f.Item("plain.jpg"));
}

TEST(Convert, ExistingNamesAndUnreadablePicturesAreRefused)
{
    ConvertFixture f;
    f.Open();
    TImageItem* tagged = f.Item("tagged.jpg");
    TImageItem* plain = f.Item("plain.png");
    const QByteArray before = Bytes(f.dir + "plain.png");

    // An existing file (also the item's own) is left alone.
    EXPECT_FALSE(f.core->SaveAsFormat(*tagged, f.dir + "plain.png"));
    EXPECT_FALSE(f.core->SaveAsFormat(*plain, f.dir + "plain.png"));
    EXPECT_EQ(Bytes(f.dir + "plain.png"), before);
    QDir().mkpath(f.dir + "folder.png");
    EXPECT_FALSE(f.core->SaveAsFormat(*tagged, f.dir + "folder.png"));

    // A picture that cannot be decoded writes nothing.
    {
        QFile bad(f.dir + "tagged.jpg");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write(QByteArray(300, 'q'));
    }
    EXPECT_FALSE(f.core->SaveAsFormat(*tagged, f.dir + "tagged.png"));
    EXPECT_FALSE(QFileInfo::exists(f.dir + "tagged.png"));
    // A format that cannot be written writes nothing either.
    EXPECT_FALSE(f.core->SaveAsFormat(*plain, f.dir + "plain.ico"));
    EXPECT_FALSE(QFileInfo::exists(f.dir + "plain.ico"));
    EXPECT_EQ(QDir(f.dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(f.core->AllItems().size(), 2u);
    EXPECT_FALSE(f.core->FileOps.Active);
    EXPECT_TRUE(f.core->Watch->Active());
}

TEST(Convert, CloneItemWithTagsNeedsACataloguedItem)
{
    ConvertFixture f;
    f.Open();
    TImageItem loose;
    loose.FileName = f.dir + "loose.jpg";
    loose.Name = "loose.jpg";
    EXPECT_FALSE(f.core->CloneItemWithTags(loose, f.dir + "loose.png"));

    // A clone of a catalogued item for a file in a folder the catalogue does not know yet.
    const QString other = f.Folder("elsewhere");
    MakeImage(other + "copy.png", 120, 80, 5);
    TImageItem* tagged = f.Item("tagged.jpg");
    auto clone = f.core->CloneItemWithTags(*tagged, other + "copy.png");
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->ImageID, 0);
    EXPECT_EQ(clone->FolderID, f.core->Db->FindFolderID(other));
    EXPECT_EQ(clone->Format, ifPNG);
    EXPECT_FALSE(clone->Animated);
    EXPECT_EQ(f.TagsOf(clone->ImageID), (std::vector<int>{f.tagA, f.tagB}));
}
