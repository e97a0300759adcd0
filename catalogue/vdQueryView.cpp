#include "vdQueryView.h"

#include "vdCategorySearch.h"
#include "vdDatabase.h"

#include <sqlite3.h>

TQueryView::TQueryView(TDatabaseManager& Db, const TCatalogueQuery& Query)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    Db.AwaitWriter(); // the view reads the load's rows too
    statement_ = Db.MainDB->Prepare(Query.SQL.toUtf8().toStdString());
    if (!statement_.ReadOnly() || statement_.ColumnCount() < 2)
        throw ESQLiteError("a query view takes one read-only statement that returns FolderID and ImageID.");
    const int wanted = sqlite3_bind_parameter_count(statement_.Handle());
    for (int i = 0; i < wanted && i < Query.Params.size(); ++i)
        statement_.BindText(i + 1, Query.Params[i].toUtf8().toStdString());
}

std::vector<int> TQueryView::ReadImageIDs()
{
    std::vector<int> ids;
    while (statement_.Step())
        ids.push_back(statement_.ColumnInt(1));
    return ids;
}
