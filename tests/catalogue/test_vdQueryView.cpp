/*
 * Checks that TQueryView::Prepare runs a two-column statement with its parameter texts bound as
 * values and reads image IDs in the statement's order. It refuses a one-column query, a change and
 * two statements at once, and passes compile errors through. Rows added after preparing still
 * appear when reading. A manager that was never opened gives the not-connected error.
 */
#include "CatalogueTestHost.h"
#include "vdCategorySearch.h"
#include "vdQueryView.h"
#include "CatalogueTestAccess.h"

namespace {

using QueryViewTest = CatalogueFixture;

TEST_F(QueryViewTest, ChecksTheStatementBeforeReadingAndBindsItsTexts)
{
    // The third argument is the rating: the first case expects exactly a and c from Rating=3, and
    // b is found only by its bound file name.
    auto a = SaveNew("v/a.jpg", true, 3);
    auto b = SaveNew("v/b.jpg", true, 0);
    auto c = SaveNew("w/c.jpg", true, 3);
    struct Case {
        const char* Name;
        QString SQL;
        QStringList Params;
        const char* Refusal; // a part of the error's text; null when the query runs
        std::vector<int> IDs;
    };
    const Case cases[] = {
        {"rated, in ImageID order", "SELECT FolderID, ImageID FROM Images WHERE Rating=3 ORDER BY ImageID", {}, nullptr,
         {a->ImageID, c->ImageID}},
        {"a bound name", "SELECT FolderID, ImageID FROM Images WHERE Filename=?", {"b.jpg"}, nullptr, {b->ImageID}},
        {"a name that is SQL", "SELECT FolderID, ImageID FROM Images WHERE Filename=?", {"x' OR 1=1 --"}, nullptr, {}},
        {"no rows", "SELECT FolderID, ImageID FROM Images WHERE Rating=5", {}, nullptr, {}},
        {"one column", "SELECT ImageID FROM Images", {}, "one read-only statement", {}},
        {"a change", "DELETE FROM Images", {}, "one read-only statement", {}},
        {"two statements", "SELECT FolderID, ImageID FROM Images; DELETE FROM Images", {}, "", {}},
        {"does not compile", "SELECT FolderID, ImageID FROM Nowhere", {}, "no such table: Nowhere", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const TCatalogueQuery query{k.SQL, k.Params};
        TResult<TQueryView> view = TQueryView::Prepare(*Db, query);
        // A refusal text only has to appear somewhere in the full error text. The two-statement
        // case uses an empty text, which matches any error, so there only the failure itself is
        // checked.
        if (k.Refusal) {
            ASSERT_FALSE(view);
            EXPECT_TRUE(view.Error().FullText().contains(k.Refusal)) << view.Error().FullText().toStdString();
            continue;
        }
        ASSERT_TRUE(view) << view.Error().FullText().toStdString();
        EXPECT_EQ(view.Value().ReadImageIDs().Value(), k.IDs);
    }
    // Nothing the rejected statements held was carried out.
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 3);
}

// Preparing does not fix the rows: b is saved after Prepare and is still read, after a, in ImageID
// order.
TEST_F(QueryViewTest, RowsWrittenAfterPreparingAreRead)
{
    auto a = SaveNew("r/a.jpg");
    TResult<TQueryView> view =
        TQueryView::Prepare(*Db, TCatalogueQuery{"SELECT FolderID, ImageID FROM Images ORDER BY ImageID", {}});
    ASSERT_TRUE(view);
    auto b = SaveNew("r/b.jpg");
    EXPECT_EQ(view.Value().ReadImageIDs().Value(), (std::vector<int>{a->ImageID, b->ImageID}));
}

TEST_F(QueryViewTest, AClosedCatalogueIsAnError)
{
    TTestHost host;
    TDatabaseManager closed(host);
    const TResult<TQueryView> view = TQueryView::Prepare(closed, TCatalogueQuery{"SELECT 1, 2", {}});
    ASSERT_FALSE(view);
    EXPECT_EQ(view.Error().Cause, "SQLite3 error: database is not connected.");
}

} // namespace
