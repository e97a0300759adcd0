/*
 * Tests ImportDatabase, which takes ratings, colours and categories from another catalogue file
 * into this one. TOtherCatalogue writes a small source file with Folders, Images, Tags and
 * TagsTree tables. Each test fills it and closes it with CloseOther before importing, then checks
 * the rows, tags, progress texts, skipped files and notes the import leaves. The boolean arguments
 * choose what is taken over and which side wins, as each test's assertions show.
 */
#include "CatalogueTestHost.h"
#include "CatalogueTestAccess.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>

namespace {

// An XnViewMP-shaped catalogue with the tables and columns the import reads (plus a few it does not).
class TOtherCatalogue {
public:
    explicit TOtherCatalogue(const QString& File) : Db(File.toStdString())
    {
        // Creates the tables on construction. The Flags and ModifiedDate columns exist, but no
        // helper here fills them.
        Db.Exec("CREATE TABLE Folders(FolderID INTEGER PRIMARY KEY, ParentID INTEGER, Pathname TEXT, Flags INTEGER)");
        Db.Exec("CREATE TABLE Images(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Filename TEXT, Size INTEGER, "
                "Rating INTEGER, Color INTEGER, ModifiedDate INTEGER)");
        Db.Exec("CREATE TABLE Tags(TagID INTEGER PRIMARY KEY, Label TEXT, ParentID INTEGER, Flags INTEGER)");
        Db.Exec("CREATE TABLE TagsTree(ImageID INTEGER, TagID INTEGER)");
    }
    void Folder(int ID, const QString& Path)
    {
        // Each helper prepares, binds and runs one insert. TagsTree has no key, so the same pair
        // can go in twice, as the first test does.
        Db.Prepare("INSERT INTO Folders(FolderID, Pathname) VALUES(?, ?)").BindAll(ID, Path.toStdString()).Execute();
    }
    void Image(int ID, int Folder, const QString& Name, int64_t Size, int Rating, int Color)
    {
        Db.Prepare("INSERT INTO Images(ImageID, FolderID, Filename, Size, Rating, Color) VALUES(?,?,?,?,?,?)")
            .BindAll(ID, Folder, Name.toStdString(), Size, Rating, Color)
            .Execute();
    }
    void Tag(int ID, const QString& Label, int Parent)
    {
        Db.Prepare("INSERT INTO Tags(TagID, Label, ParentID) VALUES(?,?,?)")
            .BindAll(ID, Label.toStdString(), Parent)
            .Execute();
    }
    void Assign(int Image, int Tag) { Db.Prepare("INSERT INTO TagsTree VALUES(?,?)").BindAll(Image, Tag).Execute(); }
    TSQLiteDatabase Db;
};

class ImportTest : public CatalogueFixture {
protected:
    QString OtherFile;
    std::unique_ptr<TOtherCatalogue> Other;
    std::vector<QString> Progress;

    void SetUp() override
    {
        CatalogueFixture::SetUp();
        OtherFile = Path("XnView.db");
        Other = std::make_unique<TOtherCatalogue>(OtherFile);
        // Loads the categories into the host's list and dictionary before any import, so
        // assertions on Host.TagList and Host.TagDict see what the import changed.
        EXPECT_TRUE(Db->LoadCategories(Host.TagList, Host.TagDict).Ok());
        // Collects every progress text in order, so tests can compare the whole sequence or search
        // it.
        Db->OnProgress = [this](const QString& t) { Progress.push_back(t); };
    }
    // Destroying the source object ends its connection before the import opens the file.
    void CloseOther() { Other.reset(); }
    std::vector<int> TagsOf(int ImageID)
    {
        std::vector<int> ids;
        TSQLiteStatement st = MainDB(*Db).Prepare("SELECT TagID FROM TagsTree WHERE ImageID=? ORDER BY TagID");
        st.BindInt(1, ImageID);
        while (st.Step())
            ids.push_back(st.ColumnInt(0));
        return ids;
    }
    QByteArray FileHash(const QString& F)
    {
        QFile f(F);
        f.open(QIODevice::ReadOnly);
        // SHA-256 of the file's bytes, compared before and after an import to show the source file
        // was only read.
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
};

TEST_F(ImportTest, ReplacesCategoriesAndTakesOverRatingsOfMatchingImages)
{
    auto x = SaveNew("both/x.jpg");
    auto y = SaveNew("both/y.jpg", true, 2, 0);
    // "Old" is assigned to y. The import replaces the categories, so y ends with no tags even
    // though the source has no row for y.
    const int old = Db->AddCategory("Old", -1, 0).Value();
    MainDB(*Db).Exec(FormatSQL("INSERT INTO TagsTree VALUES(%d, %d)", y->ImageID, old));
    Other->Tag(1, "A", -1);
    Other->Tag(2, "B", 1);
    Other->Folder(10, CatalogueFolder(Path("both")));
    Other->Image(100, 10, "x.jpg", 200, 4, 2);
    Other->Assign(100, 2);
    Other->Assign(100, 2); // duplicate assignment
    CloseOther();
    const QByteArray before = FileHash(OtherFile);

    ASSERT_TRUE(Db->ImportDatabase(OtherFile, true, true, true, true, true));
    EXPECT_EQ(FileHash(OtherFile), before); // only read

    // The tag list now holds exactly the source's two tags, with the source's IDs 1 and 2 and B
    // under A.
    ASSERT_EQ(Host.TagList.size(), 2u);
    EXPECT_EQ(Host.TagDict.at(1)->Label, "A");
    EXPECT_EQ(Host.TagDict.at(2)->Label, "B");
    EXPECT_EQ(Host.TagDict.at(2)->ParentID, 1);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Tags WHERE Label='Old'"), 0);
    EXPECT_EQ(Host.CategoriesChangedCount, 1);
    auto bx = Db->LoadImageItemByID(x->ImageID, false).Value();
    EXPECT_EQ(bx->Rating, 4);
    EXPECT_EQ(bx->Color, 2);
    // The duplicate assignment in the source gives a single TagsTree row.
    EXPECT_EQ(TagsOf(x->ImageID), std::vector<int>{2});
    EXPECT_TRUE(TagsOf(y->ImageID).empty());
    // y has no row in the source, so its rating of 2 is kept.
    EXPECT_EQ(Db->LoadImageItemByID(y->ImageID, false).Value()->Rating, 2);
    EXPECT_EQ(Progress, (std::vector<QString>{"Connecting to database...", "Getting folders",
                                              "Getting images for folder: " + CatalogueFolder(Path("both")),
                                              "Import finished."}));
}

TEST_F(ImportTest, NewFoldersAreCataloguedUnlessOnlyExistingFoldersAreWanted)
{
    SaveNew("known/k.jpg");
    MakeFile("fresh/a.jpg", 300);
    MakeFile("fresh/empty.jpg", 0);
    Other->Tag(5, "T", -1);
    Other->Folder(1, CatalogueFolder(Path("fresh")));
    Other->Image(1, 1, "a.jpg", 300, 5, 3);
    Other->Image(2, 1, "gone.jpg", 300, 1, 1);       // no longer on disk
    Other->Image(3, 1, "empty.jpg", 0, 1, 1);        // size 0 in the other catalogue
    Other->Image(4, 1, "../known/k.jpg", 200, 1, 1); // not a plain name
    Other->Assign(1, 5);
    Other->Folder(2, "C:\\Windows\\Path\\"); // not a path here
    CloseOther();

    ASSERT_TRUE(Db->ImportDatabase(OtherFile, true, false, true, true, true));
    // With the first flag true, the fresh folder is not catalogued and the one known image stays
    // the only row.
    EXPECT_EQ(Db->FindFolderID(Path("fresh/")).Value(), 0);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 1);

    // With the first flag false, the fresh folder is catalogued. Of its four source images only
    // a.jpg comes in: gone.jpg is not on disk, empty.jpg has size 0, and ../known/k.jpg is not a
    // plain name. That gives 2 rows together with known/k.jpg, and the Windows-style folder is not
    // made.
    ASSERT_TRUE(Db->ImportDatabase(OtherFile, false, false, true, true, true));
    const int folder = Db->FindFolderID(Path("fresh/")).Value();
    ASSERT_GT(folder, 0);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 2);
    auto a = Db->LoadImageItem(Path("fresh/a.jpg"), false).Value();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Rating, 5);
    EXPECT_EQ(a->Color, 3);
    EXPECT_EQ(TagsOf(a->ImageID), std::vector<int>{5});
    // The new image gets a thumbnail row whose data is NULL.
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas WHERE ImageID=? AND Data IS NULL", a->ImageID), 1);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Folders WHERE Pathname LIKE 'C:%'"), 0);
}

TEST_F(ImportTest, AChangedFileIsSkippedAndReportedAndTheRestImported)
{
    auto x = SaveNew("both/x.jpg", true, 1, 1); // size 200 here
    auto z = SaveNew("both/z.jpg", true, 0, 0);
    const int mine = Db->AddCategory("Mine", -1, 0).Value();
    MainDB(*Db).Exec(FormatSQL("INSERT INTO TagsTree VALUES(%d, %d)", x->ImageID, mine));
    Other->Tag(1, "A", -1);
    Other->Folder(10, CatalogueFolder(Path("both")));
    Other->Image(1, 10, "z.jpg", 200, 5, 5);
    Other->Image(2, 10, "x.jpg", 999, 4, 2); // same name, other size: changed since
    Other->Assign(2, 1);
    MakeFile("new/n.jpg");
    Other->Folder(11, CatalogueFolder(Path("new")));
    Other->Image(3, 11, "n.jpg", 200, 1, 1);
    // A second folder of the other file that comes to the same folder here.
    Other->Folder(12, CatalogueFolder(Path("new")) + "/");
    Other->Image(4, 12, "n.jpg", 200, 1, 1);
    CloseOther();

    QStringList skipped;
    // Skipped files come back in catalogue form, and the import still reports success.
    ASSERT_TRUE(Db->ImportDatabase(OtherFile, false, true, true, true, true, &skipped));
    EXPECT_EQ(skipped, QStringList{CatalogueForm(Path("both/x.jpg"))});
    EXPECT_NE(std::find(Progress.begin(), Progress.end(),
                        "Skipped, its size differs between the catalogues: " + CatalogueForm(Path("both/x.jpg"))),
              Progress.end());
    EXPECT_EQ(Progress.back(), "Import finished.");
    // The changed file keeps what it had here, apart from the replaced categories.
    auto bx = Db->LoadImageItemByID(x->ImageID, false).Value();
    EXPECT_EQ(bx->Rating, 1);
    EXPECT_EQ(bx->Color, 1);
    EXPECT_EQ(bx->Size, 200);
    // The "Mine" assignment is gone even from the skipped file, because categories are replaced
    // for every image.
    EXPECT_TRUE(TagsOf(x->ImageID).empty());
    // The others came in.
    EXPECT_EQ(Db->LoadImageItemByID(z->ImageID, false).Value()->Rating, 5);
    const int n = Db->GetImageID(CatalogueForm(Path("new/n.jpg"))).Value();
    ASSERT_GT(n, 0);
    EXPECT_EQ(Db->LoadImageItemByID(n, false).Value()->Rating, 1);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 3);
    // No transaction is left open after an import that skipped a file.
    EXPECT_FALSE(Db->InTransaction());
}

TEST_F(ImportTest, OptionsLimitWhatIsTakenOver)
{
    auto x = SaveNew("o/x.jpg", true, 2, 0);
    auto y = SaveNew("o/y.jpg", true, 0, 0);
    auto w = SaveNew("o/w.jpg", true, 3, 3);
    const int mine = Db->AddCategory("Mine", -1, 0).Value();
    MainDB(*Db).Exec(FormatSQL("INSERT INTO TagsTree VALUES(%d, %d)", x->ImageID, mine));
    Other->Tag(1, "A", -1);
    Other->Folder(10, CatalogueFolder(Path("o")));
    Other->Image(1, 10, "x.jpg", 200, 5, 4);
    // Rating 7 and colour -1 are outside the accepted range, so y keeps 0 for both in both imports
    // below.
    Other->Image(2, 10, "y.jpg", 200, 7, -1); // out of range: not taken over
    Other->Image(3, 10, "w.jpg", 200, 1, 1);
    Other->Assign(1, 1);
    CloseOther();

    // Ratings only, our values win where both are set; categories stay.
    ASSERT_TRUE(Db->ImportDatabase(OtherFile, true, false, true, false, false));
    EXPECT_EQ(Db->LoadImageItemByID(x->ImageID, false).Value()->Rating, 2);
    EXPECT_EQ(Db->LoadImageItemByID(x->ImageID, false).Value()->Color, 0);
    EXPECT_EQ(Db->LoadImageItemByID(y->ImageID, false).Value()->Rating, 0);
    EXPECT_EQ(Db->LoadImageItemByID(w->ImageID, false).Value()->Rating, 3);
    EXPECT_EQ(TagsOf(x->ImageID), std::vector<int>{mine});
    EXPECT_EQ(Host.TagList.size(), 1u);

    // Everything, the other catalogue's values win.
    ASSERT_TRUE(Db->ImportDatabase(OtherFile, true, true, true, true, false));
    auto bx = Db->LoadImageItemByID(x->ImageID, false).Value();
    EXPECT_EQ(bx->Rating, 5);
    EXPECT_EQ(bx->Color, 4);
    EXPECT_EQ(Db->LoadImageItemByID(y->ImageID, false).Value()->Rating, 0);
    EXPECT_EQ(Db->LoadImageItemByID(y->ImageID, false).Value()->Color, 0);
    // w had colour 3 here; the source's 1 wins in the second import.
    EXPECT_EQ(Db->LoadImageItemByID(w->ImageID, false).Value()->Color, 1);
}

TEST_F(ImportTest, MissingOrOwnFileIsRefusedWithoutTouchingAnything)
{
    const int mine = Db->AddCategory("Mine", -1, 0).Value();
    {
        // Scoped so odd.db is closed before the imports try it.
        TSQLiteDatabase odd(Path("odd.db").toStdString());
        odd.Exec("CREATE TABLE Something(x)");
    }
    const struct {
        QString File;
        QString Message;
        const char* Cause;
    } cases[] = {
        {Path("nothing.db"), "The catalogue " + Path("nothing.db") + " could not be imported.", "unable to open"},
        {Db->DatabaseFile, "A catalogue cannot be imported into itself.", ""},
        // Not a catalogue of the expected shape.
        {Path("odd.db"), "The catalogue " + Path("odd.db") + " could not be imported.", "no such table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        const TStatus imported = Db->ImportDatabase(c.File, false, true, true, true, true);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.Error().Message, c.Message);
        EXPECT_TRUE(imported.Error().Cause.contains(c.Cause)) << imported.Error().Cause.toStdString();
        // After each refusal the "Mine" category is still loaded and is still the only row in
        // Tags.
        EXPECT_EQ(Host.TagDict.count(mine), 1u);
        EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Tags"), 1);
    }
    // A failed attempt on a missing file does not create that file.
    EXPECT_FALSE(QFile::exists(Path("nothing.db")));
}

} // namespace

// Categories the tree could never show are made top-level ones, with a line each in the report;
// the images assigned to them keep the assignment, and every other category keeps its parent.
TEST_F(ImportTest, CategoryCyclesSelfParentsAndMissingParentsAreBrokenAndReported)
{
    struct TTag {
        int ID;
        const char* Label;
        int Parent;
    };
    struct Case {
        const char* Shape;
        std::vector<TTag> Tags;
        std::map<int, int> Parents; // after the import
        const char* Note;           // a part of the one note
    } cases[] = {
        {"a cycle of two",
         {{1, "Top", -1}, {2, "A", 3}, {3, "B", 2}, {4, "Under B", 3}},
         {{1, -1}, {2, -1}, {3, 2}, {4, 3}},
         "Categories \"A\" (ID 2), \"B\" (ID 3) were each other's parents; category \"A\" (ID 2) is now a top-level "
         "category."},
        {"a cycle of three entered from outside",
         {{5, "Tail", 7}, {6, "C", 8}, {7, "D", 6}, {8, "E", 7}},
         {{5, 7}, {6, -1}, {7, 6}, {8, 7}},
         "category \"C\" (ID 6) is now a top-level category."},
        {"its own parent",
         {{1, "Self", 1}, {2, "Child", 1}},
         {{1, -1}, {2, 1}},
         "Category \"Self\" (ID 1) was its own parent; it is now a top-level category."},
        {"a parent that does not exist",
         {{1, "Lost", 99}, {2, "Fine", -1}},
         {{1, -1}, {2, -1}},
         "The parent (ID 99) of category \"Lost\" (ID 1) does not exist; it is now a top-level category."},
    };
    // x is assigned every tag in each case, and the last check requires all of those assignments
    // to survive the breaking.
    auto x = SaveNew("cyc/x.jpg");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shape);
        // A new source file for each case. Replacing Other destroys the previous source object.
        const QString file = Path(QStringLiteral("other-%1.db").arg(++n));
        Other = std::make_unique<TOtherCatalogue>(file);
        for (const TTag& t : c.Tags)
            Other->Tag(t.ID, t.Label, t.Parent);
        Other->Folder(10, CatalogueFolder(Path("cyc")));
        Other->Image(100, 10, "x.jpg", 200, 0, 0);
        for (const TTag& t : c.Tags)
            Other->Assign(100, t.ID);
        CloseOther();
        Progress.clear();
        // Starts with a leftover line; the size check of 1 shows the import clears the notes
        // before adding its own.
        QStringList notes{"left from before"};
        ASSERT_TRUE(Db->ImportDatabase(file, true, true, true, true, true, nullptr, &notes));
        // One note per case, even when a cycle of two names both of its categories in it.
        ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
        EXPECT_TRUE(notes[0].contains(QString::fromUtf8(c.Note))) << notes[0].toStdString();
        EXPECT_NE(std::find(Progress.begin(), Progress.end(), notes[0]), Progress.end()) << "told as progress too";
        std::map<int, int> parents;
        for (const auto& t : Host.TagList)
            parents[t->TagID] = t->ParentID;
        EXPECT_EQ(parents, c.Parents);
        // Every category reaches the top level.
        for (const auto& [id, parent] : parents) {
            int at = id, steps = 0;
            // Follows parents with a limit of the map's size in steps, so a cycle still left ends
            // the walk and fails the assertion instead of looping forever. In the cycle of three,
            // C (6) was made top-level, so 5 reaches the top by 5→7→6→-1.
            while (parents.at(at) != -1 && steps++ <= int(parents.size()))
                at = parents.at(at);
            EXPECT_EQ(parents.at(at), -1) << "category " << id << " never reaches the top";
        }
        std::vector<int> all;
        for (const TTag& t : c.Tags)
            all.push_back(t.ID);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(TagsOf(x->ImageID), all);
    }
}
