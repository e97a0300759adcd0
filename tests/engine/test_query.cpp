// The category search through the core (what it finds in a small catalogue, hostile names and
// patterns, the core's busy / folder / scope rules) and query results shown as the view.
#include "vdFolderWatch.h"
#include "test_query_fixture.h"
#include "vdCoreTestHooks.h"
#include "vdQueryViews.h"
#include "vdFilesOnDisk.h"
#include "vdThumbWorkers.h"

namespace {

struct SearchCatalogue : CatalogueFixture {
    QString dirA, dirB;
    int folderA = 0, folderB = 0;
    int tagA = 0, tagB = 0, tagC = 0, tagHostile = 0;

    SearchCatalogue()
    {
        Make(1);
        dirA = CatalogueFolder(Folder("a"));
        dirB = CatalogueFolder(Folder("b"));
        folderA = core->Db->GetOrCreateFolderID(dirA).Value();
        folderB = core->Db->GetOrCreateFolderID(dirB).Value();
        tagA = Tag("A");
        tagB = Tag("B");
        tagC = Tag("C", tagA);
        tagHostile = Tag(QStringLiteral("x\"y%_'z\\"));
        // name, rating, colour, flags (-1: no details row), categories
        AddRow(folderA, "sunset_1.jpg", 5, 0, 0, {tagA, tagB});
        AddRow(folderA, "sunset-2.jpg", 4, 2, 0, {tagA});
        AddRow(folderA, "beach.png", 0, 0, 1, {});
        AddRow(folderA, "img_01.gif", 3, 1, 3, {tagB});
        AddRow(folderA, "imgX01.gif", 0, 5, 2, {tagC});
        AddRow(folderA, "50%off.jpg", 1, 0, 0, {tagHostile});
        AddRow(folderA, "noinfo.jpg", 0, 0, -1, {});
        AddRow(folderA, "UPPER.JPG", 0, 0, 0, {});
        AddRow(folderA, "5000.jpg", 2, 3, 0, {});
        AddRow(folderB, "sunset_3.jpg", 5, 2, 0, {tagA, tagB});
        AddRow(folderB, "Quote\"d.jpg", 2, 0, 0, {});
    }

    // The core's view of folder A as the current folder (what a folder load leaves).
    void OpenFolderA()
    {
        TCoreTestHooks(*core).AssumeOpenFolder(dirA);
        core->Db->CurrentFolderID = folderA;
    }
};

TFilterSet Bits(std::initializer_list<int> Nodes)
{
    TFilterSet set = 0;
    for (int n : Nodes)
        set |= FilterBit(n);
    return set;
}

} // namespace

TEST(CategorySearch, FindsTheRightImagesInTheCatalogue)
{
    SearchCatalogue f;
    const int A = f.tagA, B = f.tagB, C = f.tagC;
    const NameSet allA = {"sunset_1.jpg", "sunset-2.jpg", "beach.png", "img_01.gif", "imgX01.gif",
                          "50%off.jpg",   "noinfo.jpg",   "UPPER.JPG", "5000.jpg"};
    auto allAWithout = [&](NameSet gone) {
        NameSet out;
        for (const std::string& n : allA)
            if (!gone.count(n))
                out.insert(n);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<int> include, exclude;
        TFilterSet in, out;
        QString text; // the search box
        bool all;
        NameSet expected;
    } cases[] = {
        {"no condition at all", {}, {}, 0, 0, "", false, allA},
        {"one category", {A}, {}, 0, 0, "", false, {"sunset_1.jpg", "sunset-2.jpg"}},
        {"two categories must both be there", {A, B}, {}, 0, 0, "", false, {"sunset_1.jpg"}},
        {"a category twice counts once", {A, A}, {}, 0, 0, "", false, {"sunset_1.jpg", "sunset-2.jpg"}},
        {"a subcategory alone", {C}, {}, 0, 0, "", false, {"imgX01.gif"}},
        {"a category with quotes and wildcards in its label", {f.tagHostile}, {}, 0, 0, "", false, {"50%off.jpg"}},
        {"excluded category", {}, {B}, 0, 0, "", false, allAWithout({"sunset_1.jpg", "img_01.gif"})},
        {"included and excluded", {A}, {B}, 0, 0, "", false, {"sunset-2.jpg"}},
        {"without any category",
         {},
         {},
         0,
         Bits({fnCategory}),
         "",
         false,
         {"beach.png", "noinfo.jpg", "UPPER.JPG", "5000.jpg"}},
        {"without any category ignores the lists",
         {A},
         {B},
         0,
         Bits({fnCategory}),
         "",
         false,
         {"beach.png", "noinfo.jpg", "UPPER.JPG", "5000.jpg"}},
        {"category root included alone", {}, {}, Bits({fnCategory}), 0, "", false, allA},
        {"category in all folders",
         {A},
         {},
         Bits({fnCategory}),
         0,
         "",
         true,
         {"sunset_1.jpg", "sunset-2.jpg", "sunset_3.jpg"}},
        {"ratings 4 and 5", {}, {}, Bits({fnRating1 + 3, fnRating5}), 0, "", false, {"sunset_1.jpg", "sunset-2.jpg"}},
        {"rated",
         {},
         {},
         Bits({fnRating}),
         0,
         "",
         false,
         {"sunset_1.jpg", "sunset-2.jpg", "img_01.gif", "50%off.jpg", "5000.jpg"}},
        {"unrated, whatever single ratings say",
         {},
         {},
         0,
         Bits({fnRating, fnRating5}),
         "",
         false,
         {"beach.png", "imgX01.gif", "noinfo.jpg", "UPPER.JPG"}},
        {"rating 5 excluded", {}, {}, 0, Bits({fnRating5}), "", false, allAWithout({"sunset_1.jpg"})},
        {"rating in and out at once", {}, {}, Bits({fnRating1 + 2}), Bits({fnRating1 + 2}), "", false, {}},
        {"colour 2", {}, {}, Bits({fnColor1 + 1}), 0, "", false, {"sunset-2.jpg"}},
        {"labelled", {}, {}, Bits({fnColor}), 0, "", false, {"sunset-2.jpg", "img_01.gif", "imgX01.gif", "5000.jpg"}},
        {"unlabelled",
         {},
         {},
         0,
         Bits({fnColor}),
         "",
         false,
         {"sunset_1.jpg", "beach.png", "50%off.jpg", "noinfo.jpg", "UPPER.JPG"}},
        {"colours 1 and 5 excluded",
         {},
         {},
         0,
         Bits({fnColor1, fnColor5}),
         "",
         false,
         allAWithout({"img_01.gif", "imgX01.gif"})},
        {"animated", {}, {}, Bits({fnAnimated}), 0, "", false, {"beach.png", "img_01.gif"}},
        {"animated, right extension", {}, {}, Bits({fnAnimated}), Bits({fnWrongExtension}), "", false, {"beach.png"}},
        {"wrong extension", {}, {}, Bits({fnWrongExtension}), 0, "", false, {"img_01.gif", "imgX01.gif"}},
        {"not animated (details needed)",
         {},
         {},
         0,
         Bits({fnAnimated}),
         "",
         false,
         {"sunset_1.jpg", "sunset-2.jpg", "imgX01.gif", "50%off.jpg", "UPPER.JPG", "5000.jpg"}},
        {"the Flags node itself is no condition", {}, {}, Bits({fnFlags}), 0, "", false, allA},
        {"plain name", {}, {}, 0, 0, "sunset", false, {"sunset_1.jpg", "sunset-2.jpg"}},
        {"plain name, all folders", {}, {}, 0, 0, "sunset", true, {"sunset_1.jpg", "sunset-2.jpg", "sunset_3.jpg"}},
        {"underscore is literal", {}, {}, 0, 0, "sunset_*", false, {"sunset_1.jpg"}},
        {"underscore is literal 2", {}, {}, 0, 0, "img_*", false, {"img_01.gif"}},
        {"percent is literal", {}, {}, 0, 0, "50%", false, {"50%off.jpg"}},
        {"case is ignored", {}, {}, 0, 0, "upper", false, {"UPPER.JPG"}},
        {"regular expression with a backslash",
         {},
         {},
         0,
         0,
         "/^sun.*\\d\\.jpg$",
         false,
         {"sunset_1.jpg", "sunset-2.jpg"}},
        {"a quote in the name", {}, {}, 0, 0, "Quote\"d", true, {"Quote\"d.jpg"}},
        {"digits after a prefix, as a regular expression", {}, {}, 0, 0, "imgX\\d+", false, {"imgX01.gif"}},
        {"SQL in the search box is a name", {}, {}, 0, 0, "x\"); DELETE FROM Images; --", true, {}},
        {"everything at once", {A}, {C}, Bits({fnRating5}), Bits({fnColor}), " sun*", true, {"sunset_1.jpg"}},
    };
    for (const Case& c : cases) {
        const TCatalogueQuery q =
            BuildTagFilterSQL(c.include, c.exclude, c.in, c.out, MakeFilenameCondition(c.text), c.all, f.folderA);
        EXPECT_EQ(Joined(f.Run(q)), Joined(c.expected)) << c.what << "\n" << q.SQL.toStdString();
    }
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Images"), 11);
}

TEST(CategorySearch, TheCoreRefusesWhileBusyAndWithoutAFolder)
{
    SearchCatalogue f;
    std::vector<QString> boxes;
    f.core->Errors().OnError = [&](const TError& e, TMsgIcon) { boxes.push_back(e.Message); };
    TCatalogueQuery q{"junk", {"junk"}};

    // No folder open, scope "current folder": nothing.
    EXPECT_EQ(f.core->Queries().BuildTagFilterQuery({}, {}, 0, 0, {}, false, q), TTagFilterResult::NoFolder);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.Params.isEmpty());

    f.OpenFolderA();
    f.core->SetLoadState(lsListing);
    EXPECT_EQ(f.core->Queries().BuildTagFilterQuery({f.tagA}, {}, 0, 0, {}, true, q), TTagFilterResult::Busy);
    f.core->SetLoadState(lsIdle);
    EXPECT_TRUE(q.IsEmpty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].toStdString(), BusyWaitMessage);
    EXPECT_FALSE(f.core->OpenFolder().SearchAllFolders()); // a refused search changes no scope

    EXPECT_EQ(f.core->Queries().BuildTagFilterQuery({f.tagA}, {}, 0, 0, MakeFilenameCondition("sun"), false, q),
              TTagFilterResult::Built);
    EXPECT_EQ(Joined(f.Run(q)), Joined({"sunset_1.jpg", "sunset-2.jpg"}));
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), f.dirA);
}

TEST(CategorySearch, AChangeOfScopeIsReportedOnce)
{
    SearchCatalogue f;
    std::vector<std::pair<int, int>> infos;
    f.core->Events().OnInfoChanged = [&](TInfoKind kind, int value) { infos.emplace_back(int(kind), value); };
    f.OpenFolderA();
    TCatalogueQuery q;

    ASSERT_EQ(f.core->Queries().BuildTagFilterQuery({}, {}, 0, 0, {}, true, q), TTagFilterResult::Built);
    EXPECT_TRUE(f.core->OpenFolder().SearchAllFolders());
    EXPECT_TRUE(f.core->OpenFolder().CurrentFolder().isEmpty()); // the folder tree may open it again
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], std::make_pair(int(TInfoKind::SearchScope), 0));

    ASSERT_EQ(f.core->Queries().BuildTagFilterQuery({}, {}, 0, 0, {}, true, q), TTagFilterResult::Built);
    EXPECT_EQ(infos.size(), 1u);
    EXPECT_EQ(f.Run(q).size(), 11u);

    // Back to the current folder: there is none now.
    EXPECT_EQ(f.core->Queries().BuildTagFilterQuery({}, {}, 0, 0, {}, false, q), TTagFilterResult::NoFolder);
    EXPECT_TRUE(f.core->OpenFolder().SearchAllFolders());
}

// ---------------------------------------------------------------- query results as the view

TEST(QueryView, ResultsBecomeTheViewWithTheirOwnFolders)
{
    SearchCatalogue f;
    f.ResetRecord();
    TCatalogueQuery q;
    ASSERT_EQ(f.core->Queries().BuildTagFilterQuery({f.tagA}, {}, 0, 0, {}, true, q), TTagFilterResult::Built);
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(q, true, true));

    EXPECT_EQ(Joined(f.ViewNames()), Joined({"sunset_1.jpg", "sunset-2.jpg", "sunset_3.jpg"}));
    for (const TImageItem* item : f.core->VisibleItems) {
        const QString dir = item->Name == "sunset_3.jpg" ? f.dirB : f.dirA;
        EXPECT_EQ(item->FileName, dir + item->Name);
        EXPECT_EQ(item->FolderID, item->Name == "sunset_3.jpg" ? f.folderB : f.folderA);
        EXPECT_TRUE(item->HasCategories);
    }
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    ASSERT_FALSE(f.states.empty());
    EXPECT_NE(std::find(f.states.begin(), f.states.end(), int(lsListing)), f.states.end());
    EXPECT_EQ(f.scanFinished, 1);
    EXPECT_TRUE(f.core->OpenFolder().MixedFolders());
    EXPECT_EQ(f.core->Db->CurrentFolderID, 0);
    EXPECT_EQ(f.core->Selection().Focused(), nullptr);
    // Sorted by the mode in force (file name).
    ASSERT_EQ(f.core->VisibleItems.size(), 3u);
    EXPECT_EQ(f.core->VisibleItems[0]->Name, "sunset-2.jpg");

    // A result from one folder points the watch there.
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images WHERE Filename LIKE 'img%'"),
                                         true, true));
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"img_01.gif", "imgX01.gif"}));
    EXPECT_FALSE(f.core->OpenFolder().MixedFolders());
    EXPECT_EQ(f.core->FolderWatch().WatchFolder(), f.dirA);
}

TEST(QueryView, SeveralQueriesIntoOneViewSkipDuplicates)
{
    SearchCatalogue f;
    // A query that repeats rows, and one that gives a wrong folder for an image.
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images WHERE Rating = 5 UNION ALL "
                                                 "SELECT FolderID, ImageID FROM Images WHERE Rating = 5"),
                                         true, false));
    EXPECT_EQ(f.core->LoadState(), lsListing); // busy until the last query
    EXPECT_EQ(f.scanFinished, 0);
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"sunset_1.jpg", "sunset_3.jpg"}));

    ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString("SELECT 999, ImageID FROM Images WHERE Rating >= 4"), false, true));
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    EXPECT_EQ(f.scanFinished, 1);
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"sunset_1.jpg", "sunset-2.jpg", "sunset_3.jpg"}));
    EXPECT_EQ(f.core->AllItems().size(), 3u);
    for (const TImageItem* item : f.core->VisibleItems)
        EXPECT_NE(item->FolderID, 999) << item->Name.toStdString();
}

TEST(QueryView, RowsWithoutAnImageAreSkippedAndTheFocusComesBack)
{
    SearchCatalogue f;
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images"), true, true));
    ASSERT_EQ(f.core->VisibleItems.size(), 11u);
    f.core->Selection().SelectByID(f.core->VisibleItems[4]->ImageID, true);
    const int focused = f.core->Selection().Focused()->ImageID;

    ASSERT_TRUE(f.core->Queries().ShowQueryResults(
        QString("SELECT 1, 424242 UNION ALL SELECT NULL, NULL UNION ALL SELECT FolderID, ImageID FROM Images "
                "WHERE ImageID IN (%1, %2)")
            .arg(focused)
            .arg(f.names.begin()->first),
        true, true));
    EXPECT_EQ(f.core->AllItems().size(), focused == f.names.begin()->first ? 1u : 2u);
    ASSERT_NE(f.core->Selection().Focused(), nullptr);
    EXPECT_EQ(f.core->Selection().Focused()->ImageID, focused);
    EXPECT_EQ(f.core->Selection().ReselectID(), 0);
}

TEST(QueryView, BadStatementsChangeNothing)
{
    SearchCatalogue f;
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(
        QString("SELECT FolderID, ImageID FROM Images WHERE FolderID=%1").arg(f.folderB), true, true));
    const NameSet before = f.ViewNames();
    ASSERT_EQ(before.size(), 2u);
    f.ResetRecord();

    const char* bad[] = {
        "SELEC FolderID, ImageID FROM Images",                      // does not compile
        "DELETE FROM Images",                                       // writes
        "SELECT FolderID, ImageID FROM Images; DELETE FROM Images", // two statements
        "SELECT ImageID FROM Images",                               // one column
        "UPDATE Images SET Rating = 0 RETURNING FolderID, ImageID", // writes, with rows
        "ATTACH DATABASE ':memory:' AS other",                      // changes the connection
        "BEGIN",
    };
    for (const char* sql : bad) {
        const TStatus shown = f.core->Queries().ShowQueryResults(QString(sql), true, true);
        ASSERT_FALSE(shown.Ok()) << sql;
        // SQLite's own words, or the view's rule, under the command's message.
        EXPECT_EQ(shown.Error().Message, "The query could not be run.") << sql;
        EXPECT_TRUE(shown.Error().Cause.startsWith("SQLite3 error: ") ||
                    shown.Error().Cause == "A query view takes one read-only statement that returns FolderID and ImageID.")
            << sql << ": " << shown.Error().Cause.toStdString();
        EXPECT_EQ(f.ViewNames(), before) << sql;
        EXPECT_EQ(f.core->LoadState(), lsIdle) << sql;
    }
    EXPECT_TRUE(f.states.empty());
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Images"), 11);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Images WHERE Rating > 0"), 7);
    EXPECT_FALSE(f.core->Db->InTransaction());
}

TEST(QueryView, AFailureWhileReadingEndsTheBusyState)
{
    SearchCatalogue f;
    // The window hears of the busy stretch, and of its end also when the step fails.
    std::vector<bool> busy;
    f.core->Events().OnBusy = [&busy](bool Busy) { busy.push_back(Busy); };
    // The regular expression compiles only when the first row is read.
    TCatalogueQuery q{"SELECT FolderID, ImageID FROM Images WHERE Filename REGEXP ?1", {"(unclosed"}};
    const TStatus shown = f.core->Queries().ShowQueryResults(q, true, true);
    ASSERT_FALSE(shown.Ok());
    EXPECT_TRUE(shown.Error().Cause.contains("unclosed") || shown.Error().Cause.contains("parenthes"))
        << shown.Error().Cause.toStdString();
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    EXPECT_TRUE(f.core->VisibleItems.empty());
    EXPECT_EQ(f.scanFinished, 1);

    // The same statement with a good pattern, and a parameter the statement does not use.
    q.Params = QStringList{"^sunset_\\d", "unused"};
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(q, true, true));
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"sunset_1.jpg", "sunset_3.jpg"}));
}

TEST(QueryView, EmptyStatementClearsAndWorkersStop)
{
    SearchCatalogue f;
    // A real folder whose thumbnails the worker is still making when the query comes.
    const QString dir = f.Folder("pics");
    for (int i = 0; i < 6; ++i)
        MakeImage(dir + QStringLiteral("p%1.jpg").arg(i), 400, 300, uint32_t(i + 1));
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images WHERE Rating = 2"), true, true));
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"5000.jpg", "Quote\"d.jpg"}));
    EXPECT_EQ(f.core->Workers().BusyWorkerCount(), 0);
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    // Results of the abandoned load never join the view.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(f.core->VisibleItems.size(), 2u);

    ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString(), true, true));
    EXPECT_TRUE(f.core->VisibleItems.empty());
    EXPECT_EQ(f.core->LoadState(), lsIdle);
}

TEST(QueryView, ARequestFromInsideALoadStepIsRefused)
{
    SearchCatalogue f;
    const QString dir = f.Folder("pics");
    for (int i = 0; i < 2; ++i)
        MakeImage(dir + QStringLiteral("p%1.jpg").arg(i), 200, 150, uint32_t(i + 1));
    int refused = 0, asked = 0;
    // The load raises OnListChanged from inside its step (when it empties the view).
    f.core->Events().OnListChanged = [&] {
        ++asked;
        // A refusal has nothing to say: the window shows nothing for it.
        const TStatus shown = f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images"), true, true);
        if (!shown && shown.Error().FullText().isEmpty())
            ++refused;
    };
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    f.core->Events().OnListChanged = nullptr;
    EXPECT_GT(asked, 0);
    EXPECT_EQ(refused, asked);
    EXPECT_EQ(f.core->VisibleItems.size(), 2u);
}

TEST(QueryView, EnsureFolderIDGivesAnItemItsOwnFolder)
{
    SearchCatalogue f;
    // A query view of folder B that still remembers folder A as the last folder.
    f.OpenFolderA();
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(
        QString("SELECT FolderID, ImageID FROM Images WHERE FolderID=%1").arg(f.folderB), true, true));
    ASSERT_FALSE(f.core->OpenFolder().MixedFolders());
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), f.dirA);

    const QString dirC = CatalogueFolder(f.Folder("c"));
    struct Case {
        QString file;
        int folderID; // before
        bool mixed;
        QString expectFolder; // empty: the folder ID stays as it was
    } cases[] = {
        {f.dirB + "new.jpg", 0, false, f.dirB}, // not the remembered folder A
        {dirC + "new.jpg", 0, true, dirC},      // a new folder is catalogued
        {f.dirB + "x.jpg", f.folderA, false, ""},
        {f.dirB + "x.jpg", f.folderA, true, ""},
    };
    for (const Case& c : cases) {
        // A view of every image spans both folders; one of folder B's does not.
        const QString only = c.mixed ? QString() : QString(" WHERE FolderID=%1").arg(f.folderB);
        ASSERT_TRUE(f.core->Queries().ShowQueryResults("SELECT FolderID, ImageID FROM Images" + only, true, true));
        ASSERT_EQ(f.core->OpenFolder().MixedFolders(), c.mixed);
        ASSERT_EQ(f.core->OpenFolder().CurrentFolder(), f.dirA);
        TImageItem item;
        item.FileName = c.file;
        item.Name = ExtractNamePart(c.file);
        item.FolderID = c.folderID;
        const int id = f.core->EnsureFolderID(item).Value();
        EXPECT_EQ(id, item.FolderID) << c.file.toStdString();
        if (c.expectFolder.isEmpty())
            EXPECT_EQ(item.FolderID, c.folderID);
        else
            EXPECT_EQ(f.core->Db->GetFolderPath(item.FolderID).Value(), c.expectFolder) << c.file.toStdString();
    }
}

// ---------------------------------------------------------------- files gone from disk

// A row outlives its file (deleted in a file manager): the query view leaves the picture out and
// counts it, the row stays, and once the file is back the picture shows again with its rating.
TEST(QueryView, PicturesWhoseFilesAreMissingAreLeftOutAndCounted)
{
    SearchCatalogue f;
    ASSERT_TRUE(QFile::remove(f.dirA + "sunset_1.jpg"));
    // A folder now stands where a file was: not a picture either.
    ASSERT_TRUE(QFile::remove(f.dirB + "sunset_3.jpg"));
    ASSERT_TRUE(QDir().mkdir(f.dirB + "sunset_3.jpg"));

    TCatalogueQuery q;
    ASSERT_EQ(f.core->Queries().BuildTagFilterQuery({f.tagA}, {}, 0, 0, {}, true, q), TTagFilterResult::Built);
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(q, true, true));
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"sunset-2.jpg"}));
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 2);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Images WHERE Filename IN ('sunset_1.jpg', 'sunset_3.jpg')"), 2);

    // Several queries into one view count each picture once; a view without missing files none.
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images WHERE Rating = 5"),
                                                   true, false));
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images WHERE Rating >= 4"),
                                                   false, true));
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"sunset-2.jpg"}));
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 2);
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images WHERE Rating = 4"),
                                                   true, true));
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 0);

    // The file is back: shown with its rating.
    MakeBytes(f.dirA + "sunset_1.jpg", 200);
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(q, true, true));
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"sunset_1.jpg", "sunset-2.jpg"}));
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 1);
    for (const TImageItem* item : f.core->VisibleItems) {
        if (item->Name == "sunset_1.jpg") {
            EXPECT_EQ(item->Rating, 5);
        }
    }

    // A whole folder gone: its pictures are left out of a list of images too.
    ASSERT_TRUE(QDir(f.dirB).removeRecursively());
    std::vector<int> all;
    for (const auto& [id, name] : f.names)
        all.push_back(id);
    ASSERT_TRUE(f.core->Queries().ShowImages(all, true, true));
    EXPECT_EQ(f.core->VisibleItems.size(), 9u);
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 2);
}

// "Delete Orphaned Files" looks only into folders that exist: pictures whose folder went with
// them are counted apart, for the note that sends them to "Delete Orphaned Folders". A folder on
// its own is looked at once, so a later query of the same view counts each picture once.
TEST(QueryView, PicturesLeftOutWithTheirFolderAreCountedApart)
{
    SearchCatalogue f;
    auto ShowAll = [&] {
        ASSERT_TRUE(f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images"), true, true));
    };
    // Only a file gone: none with its folder.
    ASSERT_TRUE(QFile::remove(f.dirA + "beach.png"));
    ShowAll();
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 1);
    EXPECT_EQ(f.core->Queries().MissingFoldersLeftOut(), 0);

    // Folder B gone as well: both of its pictures went with it.
    ASSERT_TRUE(QDir(f.dirB).removeRecursively());
    ShowAll();
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 3);
    EXPECT_EQ(f.core->Queries().MissingFoldersLeftOut(), 2);
    // A second query into the same view counts nobody twice.
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(
        QString("SELECT FolderID, ImageID FROM Images WHERE FolderID=%1").arg(f.folderB), false, true));
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 3);
    EXPECT_EQ(f.core->Queries().MissingFoldersLeftOut(), 2);

    // The file back, folder B still gone: only folder B's pictures are left out.
    MakeBytes(f.dirA + "beach.png", 200);
    ShowAll();
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 2);
    EXPECT_EQ(f.core->Queries().MissingFoldersLeftOut(), 2);

    // A view without missing pictures counts none of either kind.
    ASSERT_TRUE(f.core->Queries().ShowQueryResults(
        QString("SELECT FolderID, ImageID FROM Images WHERE FolderID=%1").arg(f.folderA), true, true));
    EXPECT_EQ(f.core->Queries().MissingLeftOut(), 0);
    EXPECT_EQ(f.core->Queries().MissingFoldersLeftOut(), 0);
}

// Many paths are looked at by several threads: each answer is the one for its own path.
TEST(QueryView, FilesOnDiskAnswersForEveryPathOfALongList)
{
    EnsureApp();
    QTemporaryDir tmp;
    std::vector<QString> paths;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 9000; ++i) {
        const QString path = tmp.filePath(QStringLiteral("f%1.jpg").arg(i));
        const bool there = i % 3 != 1;
        if (there)
            MakeBytes(path, 1);
        paths.push_back(path);
        expected.push_back(there ? 1 : 0);
    }
    EXPECT_EQ(FilesOnDisk(paths), expected);
    const std::vector<QString> few(paths.begin(), paths.begin() + 7);
    EXPECT_EQ(FilesOnDisk(few), std::vector<uint8_t>(expected.begin(), expected.begin() + 7));
    EXPECT_TRUE(FilesOnDisk({}).empty());
}
