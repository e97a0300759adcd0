// TPictureConversion: converting images to another file format beside them, one at once or a
// selection on worker threads (vdFormatConverter.h); a categorised image's copy is catalogued
// with the same categories and joins the view.
#include "vdPictureConversion.h"
#include "vdCoreParts.h"

#include "vdVireldo.h"
#include "vdFolderWatch.h"
#include "vdCoreTestHooks.h"

#include "TBitmap32.h"
#include "FileOperations.h"
#include "FileQueries.h"
#include "ImageFiles.h"
#include "vdDatabase.h"
#include "vdBusyNotice.h"
#include "vdFormatConverter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

TPictureConversion::TPictureConversion(TVireldo& Core) : core_(Core) {}

TPictureConversion::~TPictureConversion() = default;

TResult<std::unique_ptr<TImageItem>> TPictureConversion::CloneItemWithTags(const TImageItem& Item,
                                                                           const QString& NewFileName)
{
    if (Item.ImageID == 0 || !core_.Db || !core_.Db->IsOpen() || NewFileName.isEmpty())
        return std::unique_ptr<TImageItem>();
    const QString path = CatalogueForm(NewFileName);
    auto clone = Item.Clone();
    clone->FolderID = 0;
    clone->Name = ExtractNamePart(path);
    clone->FileName = path;
    clone->Format = ImageTypeFromExt(path);
    // The new file has its own size and dates, one frame and a fitting extension.
    clone->Animated = false;
    clone->ExtensionMatches = ExtensionMatchesFormat(clone->Name, clone->Format);
    core_.RefreshFileInfo(clone.get(), true, 0, 0);

    // The entry and its categories are written together or not at all.
    const QString notCatalogued = QStringLiteral("%1 could not be entered in the catalogue.").arg(clone->Name);
    TCatalogueBatch batch(*core_.Db);
    if (TStatus begun = batch.Begun(); !begun)
        return begun.Error().Reworded(notCatalogued);
    TResult<int> folder = core_.Db->GetOrCreateFolderID(ExtractFolderPart(path));
    if (!folder)
        return folder.Error().Reworded(notCatalogued);
    clone->FolderID = folder.Value();
    TResult<bool> entered = core_.Db->EnsureImageInDB(*clone);
    if (!entered)
        return entered.Error().Reworded(notCatalogued);
    if (!entered.Value() || clone->FolderID == 0 || clone->ImageID == 0)
        return TError{notCatalogued, {}, {}};
    if (TStatus copied = core_.Db->CopyImageCategories(Item.ImageID, clone->ImageID); !copied)
        return copied.Error().Reworded(notCatalogued);
    if (TStatus committed = batch.Commit(); !committed)
        return committed.Error().Reworded(notCatalogued);
    clone->HasCategories = Item.HasCategories;
    clone->Categories.reset();
    clone->CategoriesNotLoaded = true;
    return clone;
}

bool TPictureConversion::SaveAsFormat(const TImageItem& Item, const QString& NewFileName)
{
    if (NewFileName.isEmpty() || PathExists(NewFileName))
        return false;
    TBusyNotice busy(core_.Events().OnBusy);
    // The watch must not take the new file for one added outside.
    const bool ownBatch = !core_.FileOps().Active();
    if (ownBatch)
        core_.FileOps().Begin();
    const TConvertOutcome outcome = ConvertPictureFile(TConvertTask{Item.FileName, Item.Format, NewFileName});
    if (outcome.Written)
        Converted(Item, NewFileName);
    if (ownBatch)
        core_.FileOps().End();
    return outcome.Written;
}

void TPictureConversion::Converted(const TImageItem& Item, const QString& NewFileName)
{
    // Nor may the catch-up once the watch runs again.
    core_.FolderWatch().NoteOwnFile(CatalogueForm(NewFileName));
    if (!Item.HasCategories)
        return;
    // The file is written whatever becomes of its catalogue entry.
    TResult<std::unique_ptr<TImageItem>> clone = CloneItemWithTags(Item, NewFileName);
    if (!clone)
        core_.Errors().NoteError(clone.Error().Reworded(QStringLiteral("Cataloguing the converted file failed")));
    else if (clone.Value())
        core_.ViewItems().AddItem(std::move(clone).Value());
}

// What a conversion in progress keeps on the GUI thread: the items and the names they had, the
// failures so far, and whether it opened the file-operation batch itself.
struct TPictureConversion::TConvertRun {
    TFormatConverter Converter;
    std::vector<TImageItem*> Items;
    std::vector<QString> Sources;
    std::vector<QString> Targets;
    QStringList Failed;
    bool OwnBatch = false;
};

bool TPictureConversion::StartConvert(std::span<const TImageItem* const> Items, uint8_t Format,
                            std::function<void(int Done, int Total)> Progress,
                            std::function<void(const QStringList& Failed, bool Cancelled)> Finished)
{
    if (Converting())
        return false;
    QString ext;
    ImageTypeToExt(Format, ext);
    if (ext.isEmpty())
        return false;
    auto run = std::make_shared<TConvertRun>();
    std::vector<TConvertTask> tasks;
    for (TImageItem* item : core_.OwnItems(Items, {})) {
        const QString& name = item->FileName;
        const qsizetype dot = name.lastIndexOf(u'.');
        const qsizetype slash = name.lastIndexOf(u'/');
        const QString target = (dot > slash ? name.left(dot) : name) + ext;
        // Already in that format (by name): nothing to do.
        if (target == name)
            continue;
        run->Items.push_back(item);
        run->Sources.push_back(name);
        run->Targets.push_back(target);
        tasks.push_back(TConvertTask{name, item->Format, target});
    }
    // The watch must not take the new files for ones added outside.
    run->OwnBatch = !core_.FileOps().Active();
    if (run->OwnBatch)
        core_.FileOps().Begin();
    convertRun_ = run;
    TConvertRun* r = run.get();
    TFormatConverter::TEvents events;
    events.FileDone = [this, r](const TConvertOutcome& Outcome) {
        const size_t i = Outcome.Index;
        if (!Outcome.Written) {
            if (!Outcome.Error.isEmpty())
                r->Failed << r->Targets[i] + QStringLiteral(": ") + Outcome.Error +
                                 (Outcome.Cause.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Outcome.Cause));
            return;
        }
        // The item may have left the view or been renamed meanwhile.
        TImageItem* item = r->Items[i];
        if (core_.ViewItems().HoldsItem(item) && item->FileName == r->Sources[i])
            Converted(*item, r->Targets[i]);
        else
            core_.FolderWatch().NoteOwnFile(CatalogueForm(r->Targets[i]));
    };
    events.Progress = std::move(Progress);
    events.Finished = [this, r, Finished = std::move(Finished)](bool Cancelled) {
        if (r->OwnBatch)
            core_.FileOps().End();
        const QStringList failed = r->Failed;
        // The run goes once this handler is done with it (its converter is still on the stack).
        std::shared_ptr<TConvertRun> keep = std::move(convertRun_);
        if (Finished)
            Finished(failed, Cancelled);
        QTimer::singleShot(0, [keep] {});
    };
    if (!r->Converter.Start(std::move(tasks), std::move(events))) {
        if (run->OwnBatch)
            core_.FileOps().End();
        convertRun_.reset();
        return false;
    }
    return true;
}

void TPictureConversion::CancelConvert()
{
    if (convertRun_)
        convertRun_->Converter.Cancel();
}

bool TPictureConversion::Converting() const { return convertRun_ && convertRun_->Converter.Running(); }

bool TCoreTestHooks::WaitConverted(int TimeoutMs)
{
    // The run may go while its own wait returns: hold it.
    std::shared_ptr<TPictureConversion::TConvertRun> run = core_.parts_->conversion_->convertRun_;
    return !run || run->Converter.WaitFinished(TimeoutMs);
}
