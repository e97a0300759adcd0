// TFilenameConflict: one run through the file-name conflicts of a move or copy into a folder:
// the existing file on the left, the incoming one on the right, and what the user may do with
// each pair (replace, replace all, skip, skip all, cancel, delete or rename either side). The
// dialog TFFilenameConflict shows it; tests answer it directly. IFilenameConflictPrompt is the
// seam through which TFileOps::MoveCopyFiles has a run answered. GUI thread only.
//
// What always holds: Index walks from -1 through Conflicts once; RightItem is Conflicts[Index]
// while a conflict is open; LeftItem is the catalogue item of the existing file of that conflict
// (null when it is not catalogued) and owned here; Done once the list is through or closed.
#pragma once
#include "vdError.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TFileOps;
class TImageItem;

// What the user can answer to one conflict.
enum class TConflictAnswer {
    Replace,
    ReplaceAll,
    Skip,
    SkipAll,
    Cancel,
    DeleteLeft,  // delete the existing file, then bring the incoming one in (as Replace)
    DeleteRight, // the incoming file goes to the trash
    RenameLeft,  // asks a new name for the existing file, then brings the incoming one in
    RenameRight, // asks a new name for the incoming file and brings it in under it
};

class TFilenameConflict {
public:
    explicit TFilenameConflict(TFileOps& Ops);
    ~TFilenameConflict();
    TFilenameConflict(const TFilenameConflict&) = delete;
    TFilenameConflict& operator=(const TFilenameConflict&) = delete;

    std::unique_ptr<TImageItem> LeftItem;
    TImageItem* RightItem = nullptr;
    std::vector<TImageItem*> Conflicts; // not owned
    int Index = -1;
    bool IsMove = false;
    QString DestFolder;      // catalogue form, trailing "/"
    QString LeftPath;        // DestFolder + LeftName
    QString RightPath;       // the incoming file
    QString LeftName;        // the incoming item's Name
    QString RightName;       // file-name part of RightPath
    bool ReplaceAll = false; // Replace All was pressed
    bool LastResult = false; // the last file action of this conflict succeeded
    bool Done = false;

    // Called when a conflict is to be shown (not for those that Replace All handles unseen).
    std::function<void()> OnShow;

    // Takes the run; False (and Done) when there is nothing to resolve (no conflicts or no folder).
    bool Init(const QString& DestFolder, std::vector<TImageItem*> Conflicts, bool IsMove);
    // Shows the next conflict; Done when none is left. True while a conflict is open.
    bool Next();
    // "Move Files - Filename Conflict (1 of 3)" for the open conflict.
    [[nodiscard]] QString Caption() const;
    // Carries out an answer for the open conflict. A failed file action keeps the conflict open
    // and goes to the core's error route (TErrorRoute::ReportFailure; the window shows it); a
    // rename asks the new name through the prompter.
    void Answer(TConflictAnswer A);

private:
    bool ShowNext();
    // Replaces the existing file with the incoming one; True when done.
    bool DoReplace();
    void Close();
    // Hands a failure to the core (one replaced unseen waits for the end of Replace All); True
    // when Done is Ok.
    bool Report(const TStatus& Done);
    TFileOps& ops_;
    // The failures of the files Replace All replaces unseen, told together when it is over.
    std::vector<TError> unseenFailures_;
    bool unseen_ = false;
    // Per conflict: the item belonged to the view at Init (so it may be freed with it).
    std::vector<bool> inView_;
};

// The text of an information label: size, pixel size (JPEGs from their header, others Width x
// Height), modification time, then rating and colour label of Item, or "Not in database" when
// Item is null. Lines end in "\n\r".
[[nodiscard]] QString BuildConflictInfo(const TImageItem* Item, const QString& FileName, int Width, int Height);

// Resolves the conflicts of a run until it is Done.
class IFilenameConflictPrompt {
public:
    virtual ~IFilenameConflictPrompt() = default;
    virtual void Run(TFilenameConflict& Conflicts) = 0;
};

// The installed prompt, or the dialog (TFFilenameConflict, shown modally) when none is.
IFilenameConflictPrompt& FilenameConflictPrompt();
// Installs P (not owned); nullptr goes back to the dialog. GUI thread only.
void SetFilenameConflictPrompt(IFilenameConflictPrompt* P);
