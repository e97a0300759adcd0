/*
 * Turns a catalogue query into a prepared statement and reads image IDs from its second column.
 * Prepare waits for the writer, then compiles the text. It rejects statements that are not
 * read-only or that return fewer than two columns, and then binds the parameters; ReadImageIDs is
 * called on the view afterwards.
 */
#include "vdQueryView.h"

#include "vdCatalogueGuard.h"
#include "vdCategorySearch.h"
#include "vdDatabase.h"

#include <sqlite3.h>

TResult<TQueryView> TQueryView::Prepare(TDatabaseManager& Db, const TCatalogueQuery& Query)
{
    TQueryView view;
    TStatus prepared = CatalogueGuard(CatalogueReadFailed(), [&] {
        if (!Db.IsOpen())
            throw ESQLiteError("database is not connected.");
        Db.AwaitWriter(); // the view reads the load's rows too
        view.statement_ = Db.MainDB->Prepare(Query.SQL.toUtf8().toStdString());
    });
    if (!prepared)
        return prepared.Error();
    if (!view.statement_.ReadOnly() || view.statement_.ColumnCount() < 2)
        return TError{QStringLiteral("A query view takes one read-only statement that returns FolderID and ImageID."),
                      {}, {}};
    TStatus bound = CatalogueGuard(CatalogueReadFailed(), [&] {
        const int wanted = sqlite3_bind_parameter_count(view.statement_.Handle());
        // Binds only as many texts as both the placeholders and Params allow: with 3 placeholders
        // and 2 texts, ?3 stays unbound, and surplus texts are dropped.
        for (int i = 0; i < wanted && i < Query.Params.size(); ++i)
            view.statement_.BindText(i + 1, Query.Params[i].toUtf8().toStdString());
    });
    if (!bound)
        return bound.Error();
    return view;
}

TResult<std::vector<int>> TQueryView::ReadImageIDs()
{
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        std::vector<int> ids;
        // Steps until no row is left; column 0 (FolderID) is never read.
        while (statement_.Step())
            ids.push_back(statement_.ColumnInt(1));
        return ids;
    });
}
