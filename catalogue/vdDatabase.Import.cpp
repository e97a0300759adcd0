// Import of ratings, colour labels and (optionally) the category tree from an XnViewMP catalogue.
#include "FileNameCodec.h"
// The other file is opened read-only; the whole import is one transaction on each of our files.
#include "vdCatalogueHost.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdThumbCache.h"

#include "FileOperations.h"
#include "FileQueries.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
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

struct TOtherFolder {
    int OtherID;
    QString Path;
    int FolderID; // ours; 0 while not catalogued here
};
} // namespace

bool TDatabaseManager::ImportDatabase(const QString& FileName, bool ExistingFoldersOnly, bool PreferOther,
                                      bool ImportRatings, bool ImportColors, bool ImportCategories,
                                      QStringList* Skipped)
{
    if (Skipped)
        Skipped->clear();
    CheckOpen();
    DoProgress(QStringLiteral("Connecting to database..."));
    if (SameFile(FileName, DatabaseFile) || SameFile(FileName, ThumbsFile))
        throw ESQLiteError("cannot import a catalogue into itself");
    TSQLiteDatabase other(NativePath(FileName), TSQLiteDatabase::TOpenMode::ReadOnly);

    TCatalogueBatch batch(*this);
    std::unordered_set<int> importedTags;
    if (ImportCategories) {
        MainDB->Exec("DELETE FROM TagsTree");
        MainDB->Exec("DELETE FROM Tags");
        TSQLiteStatement tags = other.Prepare("SELECT TagID, Label, ParentID FROM Tags ORDER BY TagID");
        TSQLiteStatement ins =
            MainDB->Prepare("INSERT INTO Tags(TagID, Label, ParentID, Position, Flags) VALUES(?, ?, ?, 0, 0)");
        while (tags.Step()) {
            if (tags.ColumnType(0) != TSQLiteType::Integer)
                continue;
            const int tagID = tags.ColumnInt(0);
            ins.Reset();
            ins.BindInt(1, tagID).BindText(2, tags.ColumnText(1));
            if (tags.ColumnIsNull(2))
                ins.BindInt(3, -1);
            else
                ins.BindInt(3, tags.ColumnInt(2));
            ins.Execute();
            importedTags.insert(tagID);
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
            const int id = FindFolderID(path);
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
            f.FolderID = GetOrCreateFolderID(f.Path);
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
                cache.SaveThumbnail(item, item.FolderID);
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
        LoadCategories(host_.Tags(), host_.TagByID());
        host_.CategoriesChanged();
    }
    DoProgress(QStringLiteral("Import finished."));
    return true;
}
