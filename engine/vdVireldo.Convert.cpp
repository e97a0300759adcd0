// TVireldo: converting an image to another file format beside it; a categorised image's copy
// is catalogued with the same categories and joins the view.
#include "vdVireldo.h"

#include "TBitmap32.h"
#include "FileOperations.h"
#include "FileQueries.h"
#include "ImageFiles.h"
#include "vdDatabase.h"
#include "vdBusyNotice.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// A free name in Target's folder with Target's extension (the saver picks the format by it).
QString TempNameFor(const QString& Target)
{
    const QString folder = ExtractFolderPart(Target);
    const QString name = ExtractNamePart(Target);
    const int dot = name.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + QStringLiteral(".") + name + QStringLiteral(".part") +
                                  QString::number(QRandomGenerator::global()->generate(), 16) + ext;
        if (!PathExists(candidate))
            return candidate;
    }
    return QString();
}

} // namespace

std::unique_ptr<TImageItem> TVireldo::CloneItemWithTags(TImageItem& Item, const QString& NewFileName)
{
    if (Item.ImageID == 0 || !Db || !Db->IsOpen() || NewFileName.isEmpty())
        return nullptr;
    const QString path = CatalogueForm(NewFileName);
    auto clone = Item.Clone();
    clone->FolderID = 0;
    clone->Name = ExtractNamePart(path);
    clone->FileName = path;
    clone->Format = ImageTypeFromExt(path);
    // The new file has its own size and dates, one frame and a fitting extension.
    clone->Animated = false;
    clone->ExtensionMatches = ExtensionMatchesFormat(clone->Name, clone->Format);
    RefreshFileInfo(clone.get(), true, 0, 0);

    // The entry and its categories are written together or not at all.
    TCatalogueBatch batch(*Db);
    clone->FolderID = Db->GetOrCreateFolderID(ExtractFolderPart(path));
    if (!Db->EnsureImageInDB(*clone) || clone->FolderID == 0 || clone->ImageID == 0)
        return nullptr;
    Db->CopyImageCategories(Item.ImageID, clone->ImageID);
    batch.Commit();
    clone->HasCategories = Item.HasCategories;
    clone->Categories.reset();
    clone->CategoriesNotLoaded = true;
    return clone;
}

bool TVireldo::SaveAsFormat(TImageItem& Item, const QString& NewFileName)
{
    if (NewFileName.isEmpty() || PathExists(NewFileName))
        return false;
    TBusyNotice busy(OnBusy);
    // The watch must not take the new file for one added outside.
    const bool ownBatch = !FileOps.Active;
    if (ownBatch)
        BeginFileOpsBatch();
    bool result = false;
    try {
        std::unique_ptr<TBitmap32> bitmap = LoadImageFile(Item.FileName, Item.Format);
        if (bitmap && !bitmap->Empty()) {
            // Written under a temp name and moved to the target without replacing anything that
            // appeared meanwhile.
            const QString temp = TempNameFor(NewFileName);
            if (!temp.isEmpty()) {
                result = SaveImageFile(bitmap.get(), temp) && ShellMoveFile(temp, NewFileName);
                if (!result && PathExists(temp))
                    (void)RemoveTree(temp);
            }
        }
    } catch (const std::exception&) {
        TError error =
            TError::FromCurrentException(QStringLiteral("Error loading file ") + Item.FileName + QStringLiteral("."));
        if (OnError)
            OnError(error, TMsgIcon::None);
        NoteError(std::move(error));
    }
    // Nor may the catch-up once the watch runs again.
    if (result)
        NoteOwnFile(CatalogueForm(NewFileName));
    if (result && Item.HasCategories) {
        // The file is written whatever becomes of its catalogue entry.
        try {
            if (auto clone = CloneItemWithTags(Item, NewFileName))
                AddItem(std::move(clone));
        } catch (const std::exception&) {
            NoteError(TError::FromCurrentException(QStringLiteral("Cataloguing the converted file failed")));
        }
    }
    if (ownBatch)
        EndFileOpsBatch();
    return result;
}
