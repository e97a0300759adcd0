#include "CatalogueTestHost.h"
#include "vdCategorySearch.h"
#include "vdQueryView.h"

namespace {

using QueryViewTest = CatalogueFixture;

TEST_F(QueryViewTest, ChecksTheStatementBeforeReadingAndBindsItsTexts)
{
    auto a = SaveNew("v/a.jpg", true, 3);
    auto b = SaveNew("v/b.jpg", true, 0);
    auto c = SaveNew("w/c.jpg", true, 3);
    struct Case {
        const char* Name;
        QString SQL;
        QStringList Params;
        bool Throws;
        std::vector<int> IDs;
    };
    const Case cases[] = {
        {"rated, in ImageID order", "SELECT FolderID, ImageID FROM Images WHERE Rating=3 ORDER BY ImageID", {}, false,
         {a->ImageID, c->ImageID}},
        {"a bound name", "SELECT FolderID, ImageID FROM Images WHERE Filename=?", {"b.jpg"}, false, {b->ImageID}},
        {"a name that is SQL", "SELECT FolderID, ImageID FROM Images WHERE Filename=?", {"x' OR 1=1 --"}, false, {}},
        {"no rows", "SELECT FolderID, ImageID FROM Images WHERE Rating=5", {}, false, {}},
        {"one column", "SELECT ImageID FROM Images", {}, true, {}},
        {"a change", "DELETE FROM Images", {}, true, {}},
        {"two statements", "SELECT FolderID, ImageID FROM Images; DELETE FROM Images", {}, true, {}},
        {"does not compile", "SELECT FolderID, ImageID FROM Nowhere", {}, true, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const TCatalogueQuery query{k.SQL, k.Params};
        if (k.Throws) {
            EXPECT_THROW(TQueryView(*Db, query), ESQLiteError);
            continue;
        }
        TQueryView view(*Db, query);
        EXPECT_EQ(view.ReadImageIDs(), k.IDs);
    }
    // Nothing the rejected statements held was carried out.
    EXPECT_EQ(Count(*Db->MainDB, "SELECT COUNT(*) FROM Images"), 3);
}

TEST_F(QueryViewTest, RowsWrittenAfterPreparingAreRead)
{
    auto a = SaveNew("r/a.jpg");
    TQueryView view(*Db, TCatalogueQuery{"SELECT FolderID, ImageID FROM Images ORDER BY ImageID", {}});
    auto b = SaveNew("r/b.jpg");
    EXPECT_EQ(view.ReadImageIDs(), (std::vector<int>{a->ImageID, b->ImageID}));
}

TEST_F(QueryViewTest, AClosedCatalogueIsAnError)
{
    TTestHost host;
    TDatabaseManager closed(host);
    EXPECT_THROW(TQueryView(closed, TCatalogueQuery{"SELECT 1, 2", {}}), ESQLiteError);
}

} // namespace
