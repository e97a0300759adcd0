// Import of ratings, colour labels and (optionally) the category tree from an XnViewMP catalogue.
#include "FileNameCodec.h"
// The other file is opened read-only; the whole import is one transaction on each of our files.
#include "vdCatalogueHost.h"
#include "vdCatalogueGuard.h"
#include "vdCatalogueTransaction.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdThumbCache.h"

#include "FileOperations.h"
#include "FileQueries.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace {
std::string U8(const QString& S) { return S.toUtf8().toStdString(); }
QString FromU8(const std::string& S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }

// A rating or colour label of the other catalogue, or -1 when it is outside 0..5 (not taken over).
int LabelValue(const TSQLiteStatement& St, int Col)
{
    if (St.ColumnType(Col) != TSQLiteType::Integer)
        return St.ColumnIsNull(Col) ? 0 : -1;
    const int64_t v = St.ColumnInt64(Col);
    return v >= 0 && v <= 5 ? int(v) : -1;
}

struct TOtherTag {
    int TagID;
    std::string Label;
    int ParentID; // -1: top level
};

QString TagName(const TOtherTag& Tag)
{
    return QStringLiteral("\"%1\" (ID %2)").arg(FromU8(Tag.Label)).arg(Tag.TagID);
}

// Makes every category reachable from the top level: one that is its own parent, one whose parent
// does not exist and one of each cycle of parents (the one with the lowest ID) become top-level
// categories. Returns a line for each one changed.
QStringList MendCategoryParents(std::vector<TOtherTag>& Tags)
{
    QStringList notes;
    std::unordered_map<int, size_t> byID;
    for (size_t i = 0; i < Tags.size(); ++i)
        byID.emplace(Tags[i].TagID, i);
    const QString top = QStringLiteral("; it is now a top-level category.");
    for (TOtherTag& t : Tags) {
        if (t.ParentID == -1)
            continue;
        if (t.ParentID == t.TagID) {
            notes << QStringLiteral("Category %1 was its own parent").arg(TagName(t)) + top;
            t.ParentID = -1;
        } else if (!byID.count(t.ParentID)) {
            notes << QStringLiteral("The parent (ID %1) of category %2 does not exist").arg(t.ParentID).arg(TagName(t)) +
                         top;
            t.ParentID = -1;
        }
    }
    // Walks up from each category; a walk that meets its own path has found a cycle. 0: not seen,
    // 1: on the walk now, 2: reaches the top level.
    std::vector<uint8_t> state(Tags.size(), 0);
    for (size_t start = 0; start < Tags.size(); ++start) {
        std::vector<size_t> path;
        size_t i = start;
        while (state[i] == 0) {
            state[i] = 1;
            path.push_back(i);
            if (Tags[i].ParentID == -1)
                break;
            i = byID.at(Tags[i].ParentID);
        }
        if (state[i] == 1 && Tags[i].ParentID != -1) {
            // i is on the path: the cycle is the path from i on. Its lowest ID is cut loose.
            const auto from = std::find(path.begin(), path.end(), i);
            size_t cut = *from;
            QStringList names;
            for (auto it = from; it != path.end(); ++it) {
                names << TagName(Tags[*it]);
                if (Tags[*it].TagID < Tags[cut].TagID)
                    cut = *it;
            }
            notes << QStringLiteral("Categories %1 were each other's parents; category %2 is now a top-level "
                                    "category.")
                         .arg(names.join(QStringLiteral(", ")), TagName(Tags[cut]));
            Tags[cut].ParentID = -1;
        }
        for (const size_t p : path)
            state[p] = 2;
    }
    return notes;
}

struct TOtherFolder {
    int OtherID;
    QString Path;
    int FolderID; // ours; 0 while not catalogued here
};
} // namespace

TStatus TDatabaseManager::ImportDatabase(const QString& FileName, bool ExistingFoldersOnly, bool PreferOther,
                                         bool ImportRatings, bool ImportColors, bool ImportCategories,
                                         QStringList* Skipped, QStringList* CategoryNotes)
{
    if (Skipped)
        Skipped->clear();
    if (CategoryNotes)
        CategoryNotes->clear();
    if (SameFile(FileName, DatabaseFile) || SameFile(FileName, ThumbsFile))
        return TError{QStringLiteral("A catalogue cannot be imported into itself."), FileName, {}};
    return CatalogueGuard(QStringLiteral("The catalogue %1 could not be imported.").arg(FileName), [&] {
        importDatabase(FileName, ExistingFoldersOnly, PreferOther, ImportRatings, ImportColors, ImportCategories,
                       Skipped, CategoryNotes);
    });
}

void TDatabaseManager::importDatabase(const QString& FileName, bool ExistingFoldersOnly, bool PreferOther,
                                      bool ImportRatings, bool ImportColors, bool ImportCategories,
                                      QStringList* Skipped, QStringList* CategoryNotes)
{
    AwaitWriter();
    CheckOpen();
    DoProgress(QStringLiteral("Connecting to database..."));
    TSQLiteDatabase other(NativePath(FileName), TSQLiteDatabase::TOpenMode::ReadOnly);

    TCatalogueTransaction batch(*this);
    std::unordered_set<int> importedTags;
    if (ImportCategories) {
        MainDB->Exec("DELETE FROM TagsTree");
        MainDB->Exec("DELETE FROM Tags");
        std::vector<TOtherTag> list;
        {
            TSQLiteStatement tags = other.Prepare("SELECT TagID, Label, ParentID FROM Tags ORDER BY TagID");
            while (tags.Step()) {
                if (tags.ColumnType(0) != TSQLiteType::Integer)
                    continue;
                list.push_back({tags.ColumnInt(0), tags.ColumnText(1), tags.ColumnIsNull(2) ? -1 : tags.ColumnInt(2)});
            }
        }
        // A category the tree could never show (in a cycle, its own parent, under a parent that
        // does not exist) becomes a top-level one, and the report says so.
        for (const QString& note : MendCategoryParents(list)) {
            DoProgress(note);
            if (CategoryNotes)
                CategoryNotes->append(note);
        }
        TSQLiteStatement ins =
            MainDB->Prepare("INSERT INTO Tags(TagID, Label, ParentID, Position, Flags) VALUES(?, ?, ?, 0, 0)");
        for (const TOtherTag& t : list) {
            ins.Reset();
            ins.BindInt(1, t.TagID).BindText(2, t.Label).BindInt(3, t.ParentID);
            ins.Execute();
            importedTags.insert(t.TagID);
        }
    }

    DoProgress(QStringLiteral("Getting folders"));
    std::vector<TOtherFolder> folders;
    {
        TSQLiteStatement st = other.Prepare("SELECT FolderID, Pathname FROM Folders");
        while (st.Step()) {
            QString path = FromU8(st.ColumnText(1));
            // Only absolute paths can name a folder here.
            if (!path.startsWith(QLatin1Char('/')))
                continue;
            path = CatalogueFolder(path);
            const int id = findFolderID(path);
            if (ExistingFoldersOnly && id == 0)
                continue;
            folders.push_back({st.ColumnInt(0), path, id});
        }
    }

    TThumbCacheManager cache(*this, host_);
    TSQLiteStatement images =
        other.Prepare("SELECT ImageID, Filename, Size, Rating, Color FROM Images WHERE FolderID=?");
    TSQLiteStatement assigned = other.Prepare("SELECT ImageID, TagID FROM TagsTree WHERE ImageID=?");
    for (TOtherFolder& f : folders) {
        const bool found = f.FolderID > 0;
        if (!found) {
            f.FolderID = getOrCreateFolderID(f.Path);
            if (f.FolderID <= 0)
                continue;
        }
        images.Reset();
        images.BindInt(1, f.OtherID);
        DoProgress(QStringLiteral("Getting images for folder: ") + f.Path);
        while (images.Step()) {
            const int otherImageID = images.ColumnInt(0);
            const QString name = FromU8(images.ColumnText(1));
            const int64_t size = images.ColumnInt64(2);
            const int rating = ImportRatings ? LabelValue(images, 3) : -1;
            const int color = ImportColors ? LabelValue(images, 4) : -1;
            if (name.isEmpty() || name.contains(QLatin1Char('/')))
                continue;
            int imageID = 0;
            // Looked up by name even in a folder new here: two folders of the other file may come
            // to one folder here.
            bool known = false, changed = false;
            int newRating = 0, newColor = 0;
            {
                TSQLiteCachedStatement m = MainDB->Cached(
                    "SELECT ImageID, Rating, Color, Size FROM Images WHERE FolderID=? AND Filename=? LIMIT 1");
                m->BindInt(1, f.FolderID).BindText(2, U8(name));
                if (m->Step()) {
                    known = true;
                    changed = m->ColumnInt64(3) != size;
                    imageID = m->ColumnInt(0);
                    newRating = m->ColumnInt(1);
                    newColor = m->ColumnInt(2);
                }
            }
            if (changed) {
                // The file changed since one of the two catalogues saw it: which values belong to
                // it cannot be told, so it stays as it is here and is reported.
                const QString path = f.Path + name;
                if (Skipped)
                    Skipped->append(path);
                DoProgress(QStringLiteral("Skipped, its size differs between the catalogues: ") + path);
                continue;
            }
            if (known) {
                // Without PreferOther only values not set here are filled in.
                if (rating >= 0 && (PreferOther || newRating == 0))
                    newRating = rating;
                if (color >= 0 && (PreferOther || newColor == 0))
                    newColor = color;
                MainDB->Cached("UPDATE Images SET Rating=?, Color=? WHERE ImageID=?")
                    ->BindInt(1, newRating)
                    .BindInt(2, newColor)
                    .BindInt(3, imageID)
                    .Execute();
            }
            if (imageID == 0) {
                const QString path = f.Path + name;
                if (size == 0 || !IsFile(path))
                    continue;
                TImageItem item;
                item.FolderID = f.FolderID;
                item.Name = name;
                item.FileName = path;
                item.Size = size;
                item.Rating = uint8_t(rating > 0 ? rating : 0);
                item.Color = uint8_t(color > 0 ? color : 0);
                cache.saveThumbnail(item, item.FolderID);
                imageID = item.ImageID;
                if (imageID > 0)
                    ThumbsDB->Cached("INSERT OR REPLACE INTO Datas(ImageID, FolderID, Data) VALUES (?, ?, NULL)")
                        ->BindInt(1, imageID)
                        .BindInt(2, f.FolderID)
                        .Execute();
            }
            if (ImportCategories && imageID > 0) {
                assigned.Reset();
                assigned.BindInt(1, otherImageID);
                while (assigned.Step()) {
                    const int tagID = assigned.ColumnInt(1);
                    if (!importedTags.count(tagID))
                        continue; // an assignment to a category the other file lacks
                    MainDB->Cached("INSERT OR IGNORE INTO TagsTree(ImageID, TagID) VALUES(?, ?)")
                        ->BindInt(1, imageID)
                        .BindInt(2, tagID)
                        .Execute();
                }
            }
        }
    }
    batch.Commit();

    if (ImportCategories) {
        // The old categories leave memory only now that the new ones are stored.
        host_.TagByID().clear();
        host_.Tags().clear();
        loadCategories(host_.Tags(), host_.TagByID());
        host_.CategoriesChanged();
    }
    DoProgress(QStringLiteral("Import finished."));
}
