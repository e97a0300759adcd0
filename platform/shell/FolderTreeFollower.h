// TFolderTreeFollower: makes the folder tree (a QFileSystemModel in a QTreeView) show a folder as
// its current one; a path of usual depth at once. The model lists folders in the background, so a
// deep path is walked one level at a time as each level's listing arrives, each level found among the rows already listed: a deep
// path costs one step per level. (Asking the model for the whole path at once made nodes that it
// later compared with its listings through the file system, a cost that grew with the cube of
// the depth: minutes for a folder 2,000 levels deep.) The folder's row is scrolled into view both
// ways, so its name shows however deep it lies. The tree stops following after FollowMs without
// progress, or when the user takes it over (Stop). GUI thread.
#pragma once

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QStringList>

class QFileSystemModel;
class QTreeView;

class TFolderTreeFollower {
public:
    TFolderTreeFollower(QTreeView* Tree, QFileSystemModel* Model, qint64 FollowMs);

    // Starts (or goes on) following Folder, an absolute path.
    void Show(const QString& Folder);
    // The model's directoryLoaded: the walk goes on where it waited for this listing.
    void Loaded(const QString& Folder);
    // The model's rowsInserted: the level the walk waits for may have its folder now.
    void RowsInserted(const QModelIndex& Parent);
    // The model's layoutChanged (a level sorted): the folder reached is scrolled to again.
    void Sorted();
    void Stop();
    // The folder followed; empty when none.
    const QString& Pending() const { return pending_; }
    // Levels of the path found so far (the last one is the folder itself).
    int Resolved() const { return resolved_; }

    // Makes Tree's one column as wide as its widest row shown, with a horizontal scroll bar when
    // that is wider than the tree, instead of cutting deep names short.
    static void ScrollSideways(QTreeView& Tree);
    // Scrolls Tree sideways so that Row's name shows (its start, when it is wider than the tree).
    static void RevealSideways(QTreeView& Tree, const QModelIndex& Row);

private:
    // Holds the walk while the model's calls may call back into it (see Advance).
    class TGuard {
    public:
        explicit TGuard(TFolderTreeFollower& F);
        ~TGuard();
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

    private:
        TFolderTreeFollower& f_;
        bool outer_;
    };

    void Advance();
    void AdvanceOnce();
    QModelIndex FindChild(const QModelIndex& Parent, const QString& Name) const;

    QTreeView* tree_;
    QFileSystemModel* model_;
    qint64 followMs_;
    QString pending_;
    QStringList parts_;
    int resolved_ = 0;
    QPersistentModelIndex at_;
    // The model said at_ is listed whole.
    bool listed_ = false;
    QElapsedTimer since_;
    // A walk is running; a call back during it asked for another pass.
    bool walking_ = false;
    bool again_ = false;
};
