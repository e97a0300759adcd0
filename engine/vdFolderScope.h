// TFolderScope: the folder the view shows and the scope of the category search: the open folder,
// whether the search takes every folder, and whether the view holds items of more than one folder
// (a query view). Owned by the core (TVireldo::OpenFolder()); GUI thread only.
#pragma once
#include <QString>

class TVireldo;

class TFolderScope {
public:
    explicit TFolderScope(TVireldo& Core) : core_(Core) {}
    TFolderScope(const TFolderScope&) = delete;
    TFolderScope& operator=(const TFolderScope&) = delete;

    // The open folder in catalogue form with a trailing "/"; empty for a query view.
    const QString& CurrentFolder() const { return currentFolder_; }
    // The view is the open folder's own (not a query view): it has a catalogue row, or the
    // database writer is making it.
    [[nodiscard]] bool IsFolderView() const;
    // The scope of the category search: every folder, or the open one (BuildTagFilterQuery).
    bool SearchAllFolders() const { return searchAllFolders_; }
    // A change empties CurrentFolder and raises OnInfoChanged(TInfoKind::SearchScope).
    void SetSearchScope(bool AllFolders);
    // The view holds items of more than one folder (a query view, CheckMixedFolders).
    bool MixedFolders() const { return mixedFolders_; }
    // Looks at the visible items' folders again.
    void CheckMixedFolders();

private:
    friend class TVireldo;       // empties the view
    friend class TCoreTestHooks; // takes a folder as open without reading it
    friend class TFolderLoad;    // opens a folder
    friend class TViewSort;      // a background sort finds the folders mixed or not

    TVireldo& core_;
    QString currentFolder_;
    bool searchAllFolders_ = false;
    bool mixedFolders_ = false;
};
