// TFolderScope: the open folder and the search scope.
#include "vdFolderScope.h"
#include "vdVireldo.h"
#include "vdDatabase.h"
#include "vdFolderLoad.h"

bool TFolderScope::IsFolderView() const
{
    return !currentFolder_.isEmpty() && core_.Db &&
           (core_.Db->CurrentFolderID > 0 || core_.FolderLoad().FolderPending());
}

void TFolderScope::SetSearchScope(bool AllFolders)
{
    if (AllFolders == searchAllFolders_)
        return;
    searchAllFolders_ = AllFolders;
    // The folder tree may open the same folder again afterwards.
    currentFolder_.clear();
    core_.DoInfoChanged(TInfoKind::SearchScope, 0);
}

void TFolderScope::CheckMixedFolders()
{
    mixedFolders_ = false;
    const TItemView& visible = core_.VisibleItems;
    if (visible.empty())
        return;
    const QString first = visible.front()->GetFolder();
    for (const TImageItem* item : visible)
        if (item->GetFolder() != first) {
            mixedFolders_ = true;
            return;
        }
}
