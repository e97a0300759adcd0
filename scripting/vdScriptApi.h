// TScriptApi: the functions and constants of the script unit "Form.Main", carried out on the core's
// commands and on the window's services; it keeps the run's current image and queued file actions.
#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class IPrompter;
class TImageItem;
class TScriptHost;
class TVireldo;

// One entry of the select-items dialog.
struct TScriptSelectEntry {
    QString Text;
    QString Detail;
    int ImageID = 0;  // the entry's image (its thumbnail), 0 for none or an image not catalogued
    QString FileName; // the image's path, for one that is not catalogued; empty for a text entry
};

// What the window lends the API; an unset service makes its functions return their neutral value.
struct TScriptServices {
    std::function<void()> NotifyChanged;               // repaint, then the window's selection and list handlers
    std::function<void(const QString& Cmd)> Execute;   // run the main window's actions by caption
    std::function<void(const QString& Path)> BrowseTo; // open a folder as the folder tree would
    std::function<QString(const QString& Tail)> BuildImageQuery; // the catalogue's image query with a tail
    std::function<bool()> IsEditing;
    std::function<void()> OpenViewer;
    std::function<void()> SelectAll;
    // The select-items dialog: Title (empty: the dialog's caption for Kind), one checked entry
    // each; True on OK with Checked holding the check marks.
    std::function<bool(const QString& Title, int Kind, const std::vector<TScriptSelectEntry>& Entries,
                       std::vector<bool>& Checked)>
        SelectItems;
    // A file operation of the core on one image (kinds as the queue's); False when it failed.
    std::function<bool(const TImageItem& Item, int Kind, const QString& Target)> FileOp;
    IPrompter* Prompter = nullptr;
};

class TScriptApi {
public:
    // Declares the unit's constants and functions on Host; Core and Services must outlive it.
    TScriptApi(TScriptHost& Host, TVireldo& Core, TScriptServices& Services);
    ~TScriptApi();
    TScriptApi(const TScriptApi&) = delete;
    TScriptApi& operator=(const TScriptApi&) = delete;

    enum TQueueKind { qkMove = 1, qkCopy = 2, qkSave = 3, qkRename = 4, qkDelete = 5 };
    struct TQueuedAction {
        int ImageID = 0;  // the image, by ID (0: not catalogued; then by path)
        QString FileName; // its path when queued
        int Kind = 0;
        QString Target;
    };

    // The start of a run: no current image, an empty queue.
    void StartRun();
    // The core frees Item: the current image forgets it.
    void ItemFreed(const TImageItem* Item);

    const TImageItem* CurrentImage() const { return current_; }
    const std::vector<TQueuedAction>& QueuedActions() const { return queue_; }
    // The run's queue: accepted or refused as the queue functions do.
    bool QueueAction(int Kind, const QString& Target);
    // Confirms and carries out the queue; the result array of ProcessQueuedActions.
    std::vector<int64_t> ProcessQueuedActions();

    // The category path of TagID ("Parent\Child"), guarded against cycles in the parent links.
    QString CategoryPath(int TagID) const;
    // Full paths of Path's subfolders (recursive: each level before its subfolders); links to
    // folders are not followed when recursing. Each folder is opened from its parent, so a deep
    // tree costs what its paths do. False with Error when a path would pass the system's limit
    // (kMaxPathBytes in the file system's encoding): no list cut short at the limit.
    [[nodiscard]] static bool SubDirectories(const QString& Path, bool Recursive, QStringList& Out, QString& Error);
    static constexpr qsizetype kMaxPathBytes = 4095;

private:
    void Register();
    const TImageItem* Image(); // the current image, else the focused one (which then becomes current)
    std::vector<const TImageItem*> List(int Kind) const;
    const TImageItem* FindItem(int ImageID, const QString& FileName) const;

    TScriptHost& host_;
    TVireldo& core_;
    TScriptServices& services_;
    const TImageItem* current_ = nullptr;
    std::vector<TQueuedAction> queue_;
    std::vector<bool> lastChecked_; // the select-items dialog's marks as last left
};
