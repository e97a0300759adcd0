/*
 * Connects the editor to the browser core. Focus and grid queries go straight to the core's
 * selection and grid layout. Delete, bookmarks and the shown/closed notices go to std::function
 * hooks, and each does nothing, or returns an empty list, when its hook is unset. FileSaved is the
 * one long path: it compares the saved path with the focused item and refreshes that item when
 * they match. Otherwise it clones the focused item into a new catalogue row with its own thumbnail
 * and file info, copies the categories across, and adds the row to the view when it lies in the
 * same folder. Failures come back as TStatus errors, and any exception is caught and turned into
 * one.
 */
#include "EditorCoreHost.h"
#include "vdItemCommands.h"
#include "vdThumbWorkers.h"

#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "vdCatalogueEdits.h"
#include "vdViewSort.h"

#include <algorithm>

// Copies only the file name and format code out of the focused item, so the editor holds values
// rather than a pointer into the core's items.
std::optional<TEditItem> TEditorCoreHost::FocusedItem()
{
    if (!Core.Selection().Focused())
        return std::nullopt;
    return TEditItem{Core.Selection().Focused()->FileName, Core.Selection().Focused()->Format};
}

// Wrap is passed through; the selection's two further flags are fixed at false here.
void TEditorCoreHost::MoveFocus(int Delta, bool Wrap) { Core.Selection().MoveFocus(Delta, Wrap, false, false); }

void TEditorCoreHost::FocusEnd(bool Last)
{
    // With nothing visible there is no index to select; without this guard Last would ask for
    // index -1.
    if (Core.VisibleItems.empty())
        return;
    // Index 0 or size minus one, e.g. 40 visible items with Last selects index 39.
    Core.Selection().SelectIndex(Last ? int(Core.VisibleItems.size()) - 1 : 0, true, false);
}

// Raised to at least 1, so a caller stepping by rows never steps by zero when the layout reports
// no columns.
int TEditorCoreHost::Columns() { return std::max(Core.Grid().Layout().Columns(), 1); }

int TEditorCoreHost::PageStep()
{
    // Visible cells less one row, at least 1: 5 columns showing 20 cells give a step of 15, so one
    // row of the old page stays in view; 4 cells in 5 columns would give -1 and become 1.
    return std::max(Core.Grid().Layout().VisibleCells() - Core.Grid().Layout().Columns(), 1);
}

void TEditorCoreHost::DeleteSelection()
{
    // With no hook set, the request is dropped.
    if (OnDeleteSelection)
        OnDeleteSelection();
}

std::vector<TQuickSaveFolder> TEditorCoreHost::QuickSaveFolders()
{
    // No hook means no quick-save targets.
    return OnQuickSaveFolders ? OnQuickSaveFolders() : std::vector<TQuickSaveFolder>{};
}

bool TEditorCoreHost::UseExifRotation() { return Core.Viewer.UseEXIFRotation; }

bool TEditorCoreHost::TabletEnlarge() { return Core.Tablet.Enlarge; }

void TEditorCoreHost::EditorShown()
{
    if (OnEditorShown)
        OnEditorShown();
}

void TEditorCoreHost::EditorClosed()
{
    if (OnEditorClosed)
        OnEditorClosed();
}

TStatus TEditorCoreHost::FileSaved(const QString& FileName, uint8_t Format, int Width, int Height)
{
    const TImageItem* Focused = Core.Selection().Focused();
    // Every branch below works from the focused item, so without one the save cannot be matched to
    // anything.
    if (!Focused)
        return TError{QStringLiteral("CheckFileOverwritten: ActiveItem not assigned!"), {}, {}};
    // Both the comparison below and the new catalogue row use this form of the path, not FileName
    // as given.
    const QString Path = CatalogueForm(FileName);
    try {
        // Written over the focused file: its entry is read again and its thumbnail remade.
        if (Path == Focused->FileName) {
            Core.ItemCommands().FileRewritten(*Focused, Width, Height);
            return {};
        }
        // Saving beside an uncatalogued image, or with no open database, is not an error: nothing
        // is catalogued.
        if (!IsItemInDatabase(Focused) || !Core.Db || !Core.Db->IsOpen())
            return {};
        const QString notTaken = QStringLiteral("The image was saved, but the catalogue could not take %1.").arg(FileName);
        const TResult<int> Known = Core.Db->GetImageID(Path, -1);
        if (!Known)
            return Known.Error().Reworded(notTaken);
        // A positive ID means the file already has a row, e.g. from an earlier save to the same
        // name; that row is left as it is.
        if (Known.Value() > 0)
            return {};
        const TResult<int> Folder = Core.Db->GetOrCreateFolderID(ExtractFolderPart(Path));
        if (!Folder)
            return Folder.Error().Reworded(notTaken);
        // A folder ID of 0 or less without an error catalogues nothing.
        if (Folder.Value() <= 0)
            return {};
        // The source's rating, colour label and categories come along; size, dates, thumbnail
        // and hash are the new file's own.
        std::unique_ptr<TImageItem> NewItem = Focused->Clone();
        // Both IDs are cleared so that SaveImage fills them: ImageID is checked against 0 after
        // the save, and FolderID is compared with the focused item's.
        NewItem->ImageID = 0;
        NewItem->FolderID = 0;
        NewItem->FileName = Path;
        NewItem->Name = ExtractNamePart(Path);
        NewItem->Format = Format;
        NewItem->Width = Width;
        NewItem->Height = Height;
        // The saved file counts as a still image, and ExtensionMatches is worked out again for the
        // new name and format.
        NewItem->Animated = false;
        NewItem->ExtensionMatches = ExtensionMatchesFormat(NewItem->Name, Format);
        // Zeroed so that none of the source's file info survives; one of the two branches below
        // fills it again.
        NewItem->Size = 0;
        NewItem->Created = NewItem->Modified = 0;
        NewItem->Hash = 0;
        NewItem->Thumbnail.reset();
        TThumbParams Params;
        Params.Thumbnail = Core.Thumbnail;
        Params.UseEXIFRotation = Core.Viewer.UseEXIFRotation;
        TThumbResult Made;
        // A made thumbnail brings the hash, size and dates with it; otherwise RefreshFileInfo
        // fills the file info, given the known width and height.
        if (CreateThumbnail(Path, Params, Made) && Made.Thumbnail) {
            NewItem->Thumbnail = std::move(Made.Thumbnail);
            NewItem->Hash = Made.Hash;
            NewItem->Size = Made.Size;
            NewItem->Created = Made.Created;
            NewItem->Modified = Made.Modified;
        } else {
            Core.RefreshFileInfo(NewItem.get(), true, Width, Height);
        }
        std::vector<int> TagIDs;
        // The source's categories are read first when not yet loaded; a read failure stops before
        // any row is written.
        if (Focused->CategoriesNotLoaded || !Focused->Categories)
            if (TStatus read = Core.CatalogueEdits().ReadCategories(*Focused); !read)
                return TError{
                    QStringLiteral("The image was saved, but the catalogue could not take %1.").arg(FileName),
                    read.Error().FullText(),
                    {}};
        if (Focused->Categories)
            TagIDs = *Focused->Categories;
        // The clone starts with no categories: the tags are added through AddTags once SaveImage
        // has given the row an ID.
        NewItem->Categories = std::vector<int>{};
        NewItem->HasCategories = false;
        NewItem->CategoriesNotLoaded = false;
        const QString notAdded = QStringLiteral("The saved file %1 could not be added to the catalogue.").arg(FileName);
        if (TResult<int> saved = Core.Db->SaveImage(*NewItem); !saved)
            return saved.Error().Reworded(notAdded);
        // A save that reports success but leaves ImageID at 0 is still treated as a failure.
        if (NewItem->ImageID == 0)
            return TError{notAdded, {}, {}};
        if (!TagIDs.empty())
            if (TStatus tagged = Core.CatalogueEdits().AddTags({NewItem.get()}, TagIDs); !tagged)
                return TError{QStringLiteral("The categories of the saved file %1 could not be stored.").arg(FileName),
                              tagged.Error().FullText(),
                              {}};
        // Only a file saved into the focused item's folder joins the view, which is re-sorted so
        // that it lands in its place; a file saved elsewhere is catalogued but not shown.
        if (NewItem->FolderID == Focused->FolderID) {
            Core.ViewItems().AddItem(std::move(NewItem));
            Core.Sorting().Sort();
        }
        return {};
    } catch (...) {
        // Any exception, from the database or from thumbnailing, becomes an error with the same
        // wording, since the file itself was already written.
        return TError::FromCurrentException(
            QStringLiteral("The image was saved, but the catalogue could not take %1.").arg(FileName));
    }
}
