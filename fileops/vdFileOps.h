// TFileOps: renames, copies, moves and deletes image files and keeps, after each disk operation
// that succeeded, first the catalogue and thumbnail store, then the custom order files and the
// core's lists in step. The batch state lives in the core (TVireldo::FileOps); a TFileOps holds
// nothing of its own, so any number of them may work on one core. GUI thread only.
//
// What always holds:
//  - The disk changes first; an item's catalogue rows change only after its file operation
//    succeeded. When the catalogue update then fails, the file operation is undone (the file
//    goes back, a copy is removed) and the catalogue's error is returned: source and rows stay
//    as they were.
//  - A move, rename or copy of a catalogued file is noted in the catalogue's journal before the
//    disk changes and struck off with the row update, so a program killed in between finds, at
//    its next start, the rows following the file (TDatabaseManager::FinishFileMoves).
//  - Nothing replaces an existing file: renames and moves fail on an existing target, a move to
//    another file system is a verified copy followed by the removal of the source.
//  - Every single operation runs inside a batch (its own, unless the caller opened one); a
//    batch opened by an operation closes with it, also when it throws.
//  - A single operation that fails returns a TStatus carrying the user's message, the cause as
//    the system or the catalogue gave it, and the box's caption; nothing here shows it. The list
//    operations go on after a failed file and hand their failures to the core together, as one
//    message (TErrorRoute::ReportError), which the window shows.
//    Exceptions never leave an operation but one thrown by OnStep.
#pragma once
#include "vdError.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TImageItem;
class TVireldo;

// File-operation kinds, shared with the select-items dialog and the scripts' queue (whose codes
// are the numbers).
enum class TFileOpKind : uint8_t {
    Process = 0,
    Move = 1,
    Copy = 2,
    Save = 3,
    Rename = 4,
    Delete = 5,
};
// The kind of a script's code; Process for a code out of range.
[[nodiscard]] TFileOpKind FileOpKindFromCode(int Code);
// The verb of a kind in dialogs ("Process", "Move" ... "Delete").
[[nodiscard]] QString FileOpVerb(TFileOpKind Kind);

// True when Name is one plain file name: not empty, not "." or "..", no "/", "\" or NUL.
[[nodiscard]] bool IsPlainFileName(const QString& Name);
// True when a name typed by the user holds any of "/\:*?<>|" or a control character.
[[nodiscard]] bool HasIllegalNameChars(const QString& Name);

// One message for the failures of a command on many files (one box, not one a file): a single
// failure as it is, else "N files could not be <Verb>." with each file's message and reason
// beneath, one a line (the first 25, then how many more), under Caption.
[[nodiscard]] TError CombinedFailure(const std::vector<TError>& Failures, const QString& Caption, const QString& Verb);

class IPrompter;

// The points between the steps of a file operation (for TFileOps::OnStep).
enum class TFileOpStep {
    Noted,    // the intended change is written in the catalogue's journal; the disk is untouched
    DiskDone, // the disk changed; the catalogue rows do not follow yet
    Staged,   // a replace's incoming file waits under its temporary name; the existing file is untouched
};

class TFileOps {
public:
    // Called between the steps of a move, rename or copy of a catalogued file. For tests that stop
    // an operation there (a throw leaves the disk and catalogue as a kill at that point would).
    std::function<void(TFileOpStep)> OnStep;

    // Prompter: where the conflict run asks its questions (the window passes the prompter seam).
    TFileOps(TVireldo& Core, IPrompter& Prompter) : core_(Core), prompter_(Prompter) {}

    IPrompter& Prompter() const { return prompter_; }

    // --- Batches
    // Opens an explicit batch (stops the folder watch); nothing when a batch is open.
    void BeginUpdate();
    // Closes whichever batch is open: the moved and deleted items leave the view, the watch runs.
    void EndUpdate();
    // Opens an implicit batch when none is open.
    void AutoBegin();
    // Closes the open batch only when it is an implicit one.
    void AutoEnd();
    // The item's file left the disk: it leaves the view when the batch ends.
    void AddRemoved(const TImageItem* Item);
    [[nodiscard]] bool Active() const;
    [[nodiscard]] bool Auto() const;

    // Both custom order files of ItemFolder follow a renamed (NewPath's file name) or moved-away
    // (NewPath empty) file OldName. An order file that cannot be written is noted in the core
    // (TErrorRoute::NoteError): the file operation itself stands.
    void RenameInSortOrders(const QString& ItemFolder, const QString& OldName, const QString& NewPath);

    // --- Single operations (each returns the failure, see above)
    // Each comes in two forms. The one taking a read-only item (the view's items as the windows
    // and scripts hold them) changes the core's own item behind it; an item the core does not
    // hold is the caller's record and is left as it is (the operation works on a copy). The one
    // taking a writable item changes the record the caller owns (a conflict run's row).
    [[nodiscard]] TStatus RenameItem(const TImageItem& Item, const QString& NewName);
    [[nodiscard]] TStatus CopyItem(const TImageItem& Item, const QString& Dest, bool CopyRecord, bool DestIsFileName);
    [[nodiscard]] TStatus MoveItem(const TImageItem& Item, const QString& Dest);
    [[nodiscard]] TStatus MoveItemTo(const TImageItem& Item, const QString& Target);
    [[nodiscard]] TStatus DeleteItem(const TImageItem& Item, bool ToRecycleBin);
    // Renames the item's file in its folder to NewName (a plain file name); the catalogue, the
    // order files and the item follow. A name that is not plain fails with no message.
    [[nodiscard]] TStatus RenameItem(TImageItem& Item, const QString& NewName);
    // Copies the item's file to Dest: a full path when DestIsFileName, else a folder that gets the
    // item's name. CopyRecord gives the copy its own catalogue rows. The copy does not join the view.
    [[nodiscard]] TStatus CopyItem(TImageItem& Item, const QString& Dest, bool CopyRecord, bool DestIsFileName);
    // Moves the item's file to Dest: a folder when its last part has no "." after its first
    // character (or Dest ends in "/"), else the full new path. The catalogue rows follow; the item
    // leaves the view when the batch ends.
    [[nodiscard]] TStatus MoveItem(TImageItem& Item, const QString& Dest);
    // MoveItem to the full path Target, whatever its last part looks like.
    [[nodiscard]] TStatus MoveItemTo(TImageItem& Item, const QString& Target);
    // Sends the item's file to the trash (ToRecycleBin) or deletes it; its rows go and the item
    // leaves the view when the batch ends. Ok when the file went (a catalogue that then fails is
    // reported to the core).
    [[nodiscard]] TStatus DeleteItem(TImageItem& Item, bool ToRecycleBin);
    // Deletes a folder with everything in it, then its catalogue rows (subfolders keep theirs).
    // A folder that cannot be deleted completely keeps its rows. Fails when the folder did not
    // exist (its rows are dropped then) or could not be deleted completely.
    [[nodiscard]] TStatus DeleteFolder(const QString& Path);

    // Puts Incoming's file in place of the existing file Target in another folder, moving or
    // copying it: the incoming file is first brought in under a temporary name, then the existing
    // file goes to the trash, then the new one takes its name. Existing is the existing file's
    // catalogue item (or null); its rows and view item go. With a copy, CopyRecord gives the copy
    // rows. Fails when a step failed; what was done is undone then (when the incoming file cannot
    // be put back, the message names where it is kept and where it came from). The journal notes
    // the temporary name first, so a stop finds the incoming file put back at the next start.
    [[nodiscard]] TStatus ReplaceItem(TImageItem& Incoming, const QString& Target, TImageItem* Existing, bool IsMove,
                                      bool CopyRecord);
    // Moves (renames) a file that has no item; the order files of its folder follow.
    [[nodiscard]] TStatus RenamePlainFile(const QString& Source, const QString& Target);

    // --- Lists
    // Moves or copies Items (the core's selection when null; only the focused item in viewer
    // mode) into the folder Dest in one explicit batch. Items already there (same path or same
    // file) are skipped; items whose name exists there go to the file-name conflict prompt first
    // (FilenameConflictPrompt()); the others are moved or copied afterwards. UpdateDB: copies get
    // catalogue rows. The failures go to the core's error route (TErrorRoute::ReportError) as one
    // message after the last file.
    // Items the core does not hold are the caller's records, left as they are.
    void MoveCopyFiles(const QString& Dest, bool IsMove, const std::vector<const TImageItem*>* Items, bool UpdateDB);
    // DeleteItem for each of Items in one batch, going on after a failure; the failures come back
    // together (one message that lists each file and its reason).
    [[nodiscard]] TStatus DeleteItems(const std::vector<const TImageItem*>& Items, bool ToRecycleBin);

    TVireldo& Core() { return core_; }

private:
    void Step(TFileOpStep At)
    {
        if (OnStep)
            OnStep(At);
    }
    // Notes a move or copy of a catalogued item to Target in the journal; 0 when nothing is noted
    // (no catalogue, an item not catalogued, or a target that exists: the operation will fail).
    // The catalogue's failure comes back as the error.
    TResult<int> Note(int Kind, const TImageItem& Item, const QString& Target);
    // Notes that a replace's incoming file is moved (IsMove) or copied to the temporary name
    // Stage; 0 without a catalogue. Fails only for a catalogued file.
    TResult<int> NoteStage(bool IsMove, const TImageItem& Incoming, const QString& Stage);
    // Strikes a note off after an operation that failed or was undone; a failure here is only
    // noted (the next start strikes it off).
    void Unnote(int MoveID);
    // Takes in the database writer's save of the item, when one is on its way, before the item's
    // path changes: the writer makes a new row under the path the save was handed with, and its
    // report finds the item by that path. The item is then catalogued and its row follows it.
    void SettlePendingSave(const TImageItem& Item);
    // The move of MoveItem and MoveItemTo to the full path Target; Shown names it in the message.
    TStatus MoveToPath(TImageItem& Item, const QString& Target, const QString& Shown);
    // Name, FileName and ExtensionMatches of view items with Item's ImageID follow Item.
    void SyncViewCopies(const TImageItem& Item);
    // The core's own item behind Item, writable; null when the core does not hold it.
    TImageItem* Writable(const TImageItem* Item) const;
    // The item an operation on the read-only Item changes: the core's own, else a copy of the
    // caller's record kept in Copy.
    TImageItem& Changed(const TImageItem& Item, std::unique_ptr<TImageItem>& Copy) const;
    TVireldo& core_;
    IPrompter& prompter_;
};
