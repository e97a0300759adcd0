// A core over a real temp catalogue with rows written straight into it (images, their details,
// categories and assignments), for the query view, the category search and the assignments.
#pragma once
#include "test_vireldo_fixture.h"

#include "vdCategorySearch.h"
#include "CatalogueTestAccess.h"

#include <QFileInfo>

#include <map>
#include <set>
#include <string>

using NameSet = std::set<std::string>;

struct CatalogueFixture : CoreFixture {
    std::map<int, std::string> names; // ImageID -> file name

    TSQLiteDatabase& Main() { return MainDB(*core->Db); }

    // An Images row (and an ImagesInfo row unless Flags < 0) with its categories; its ImageID.
    // When the row's folder is a real one, a file stands for the picture there (query views show
    // only images whose files are on disk).
    int AddRow(int FolderID, const std::string& Name, int Rating, int Color, int Flags,
               const std::vector<int>& Tags = {})
    {
        {
            TSQLiteStatement folder = Main().Prepare("SELECT Pathname FROM Folders WHERE FolderID=?");
            folder.BindAll(FolderID);
            if (folder.Step()) {
                const QString dir = QString::fromStdString(folder.ColumnText(0));
                if (!dir.isEmpty() && QFileInfo(dir).isDir() && !QFileInfo::exists(dir + QString::fromStdString(Name)))
                    MakeBytes(dir + QString::fromStdString(Name), 200);
            }
        }
        Main()
            .Prepare("INSERT INTO Images (FolderID, Filename, Size, ModifiedDate, Rating, Color) VALUES (?,?,?,?,?,?)")
            .BindAll(FolderID, Name, 1000, 45000.5, Rating, Color)
            .Execute();
        const int id = int(Main().LastInsertRowID());
        if (Flags >= 0)
            Main()
                .Prepare("INSERT INTO ImagesInfo (ImageID, Width, Height, Flags, Format) VALUES (?,?,?,?,?)")
                .BindAll(id, 64, 48, Flags, 4)
                .Execute();
        for (int tag : Tags)
            Main().Prepare("INSERT INTO TagsTree (ImageID, TagID) VALUES (?,?)").BindAll(id, tag).Execute();
        names[id] = Name;
        return id;
    }

    int Tag(const QString& Label, int Parent = -1)
    {
        const int id = core->Db->AddCategory(Label, Parent, 0).Value();
        EXPECT_GT(id, 0) << Label.toStdString();
        return id;
    }

    TCategory* Category(int TagID) { return core->TagByID().at(TagID); }

    // The names of the images a search statement returns, run as the query view would run it.
    NameSet Run(const TCatalogueQuery& Query)
    {
        TSQLiteStatement st = Main().Prepare(Query.SQL.toStdString());
        for (int i = 0; i < Query.Params.size(); ++i)
            st.BindText(i + 1, Query.Params[i].toStdString());
        NameSet out;
        while (st.Step())
            out.insert(names.count(st.ColumnInt(1)) ? names[st.ColumnInt(1)] : "?");
        return out;
    }

    int Count(const std::string& Sql)
    {
        TSQLiteStatement st = Main().Prepare(Sql);
        return st.Step() ? st.ColumnInt(0) : -1;
    }

    NameSet ViewNames() const
    {
        NameSet out;
        for (const TImageItem* item : core->VisibleItems)
            out.insert(item->Name.toStdString());
        return out;
    }

    // The TagIDs stored for an image, ascending.
    std::vector<int> StoredTags(int ImageID)
    {
        std::vector<int> out;
        TSQLiteStatement st = Main().Prepare("SELECT TagID FROM TagsTree WHERE ImageID=? ORDER BY TagID");
        st.BindAll(ImageID);
        while (st.Step())
            out.push_back(st.ColumnInt(0));
        return out;
    }
};

inline std::string Joined(const NameSet& Set)
{
    std::string out;
    for (const std::string& s : Set)
        out += (out.empty() ? "" : ", ") + s;
    return "{" + out + "}";
}
