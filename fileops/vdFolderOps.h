// TFolderOps: the folder tree's commands on the disk and the catalogue: a new folder, a rename in
// place, a relocation under another parent and a deletion to the trash. The disk changes first and
// the catalogue after; when the catalogue cannot follow, the disk is put back. Failures come back
// as TStatus, worded for the user, for the window to show. GUI thread only.
#pragma once
#include "vdError.h"
#include "vdFileOps.h"

#include <QString>

#include <functional>

class TVireldo;

class TFolderOps {
public:
    explicit TFolderOps(TVireldo& Core) : core_(Core) {}

    // Called when a folder has moved on the disk and its rows do not follow yet (a move is noted
    // in the catalogue's journal before the disk changes). For tests that stop it there.
    std::function<void(TFileOpStep)> OnStep;

    // Creates Parent/Name with any missing parents. Name is one plain folder name.
    TStatus CreateFolder(const QString& Parent, const QString& Name);
    // Renames Folder in its parent to NewName (never over an existing folder or file). The
    // catalogue rows of Folder and of every folder below it take the new path. The view is
    // emptied first when it holds images from inside Folder.
    TStatus RenameFolder(const QString& Folder, const QString& NewName);
    // Moves Folder with everything in it under NewParent, keeping its name; the catalogue rows of
    // Folder and the folders below it follow. The view is emptied first.
    TStatus RelocateFolder(const QString& Folder, const QString& NewParent);
    // NewParent may take Folder: it is not Folder itself, not inside it and not its current parent.
    [[nodiscard]] static bool CanRelocate(const QString& Folder, const QString& NewParent);
    // Sends Folder with everything in it to the trash, then drops its catalogue rows (folders
    // below keep theirs, as after any removal behind the program's back). The view is emptied
    // when it showed that folder.
    TStatus TrashFolder(const QString& Folder);

    // The path of the folder that takes the place of Folder's part Old in Path, or Path itself
    // when it does not lie in Old ("/a/b/c" with Old "/a/b/" and New "/a/x/" gives "/a/x/c").
    [[nodiscard]] static QString Follow(const QString& Path, const QString& Old, const QString& New);

private:
    // Moves Source to Target on the disk, then the catalogue's folder rows; puts the disk back
    // when the catalogue refuses.
    TStatus MoveWithRows(const QString& Source, const QString& Target, const QString& Caption,
                         const QString& DiskFailure);
    // Empties the view when it holds an image from inside Folder. KeepPlace: an open folder
    // inside it stays named as the place the view was (as when it goes outside the program), so
    // that going up starts there.
    void ReleaseViewOf(const QString& Folder, bool KeepPlace = false);

    TVireldo& core_;
};
