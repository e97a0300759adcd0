/*
 * Replaces the tree's own drag and drop with an event filter on its viewport. Drags that carry
 * local files are accepted on entry and followed over nodes, and they may end only over a node
 * whose path is an existing folder. The filter returns true for all four drag event types, so the
 * tree never sees them. A drop hands the files, the folder and the copy flag to the callback on a
 * later turn of the event loop.
 */
#include "FolderTreeDrop.h"
#include "FileNameCodec.h"
#include "FileQueries.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

TFolderTreeDrop::TFolderTreeDrop(QTreeView* Tree, std::function<QString(const QPoint& At)> FolderAt, TOnDrop OnDrop)
    : QObject(Tree), tree_(Tree), viewport_(Tree->viewport()), folderAt_(std::move(FolderAt)),
      onDrop_(std::move(OnDrop))
{
    // Drag events arrive at the viewport, so that is where drops are enabled and where the filter
    // sits.
    Tree->viewport()->setAcceptDrops(true);
    viewport_->installEventFilter(this);
}

// Keeps each existing local file once, in drop order. Folders, remote URLs and paths dropped twice
// are left out.
QStringList TFolderTreeDrop::DroppedFiles(const QMimeData* Data)
{
    QStringList Files;
    if (!Data || !Data->hasUrls())
        return Files;
    for (const QUrl& U : Data->urls()) {
        if (!U.isLocalFile())
            continue;
        const QString Path = LocalFilePath(U);
        if (IsFile(Path) && !Files.contains(Path))
            Files << Path;
    }
    return Files;
}

QString TFolderTreeDrop::Target(const QDropEvent* Event) const
{
    if (DroppedFiles(Event->mimeData()).isEmpty())
        return {};
    const QString Folder = folderAt_(Event->position().toPoint());
    return IsFolder(Folder) ? Folder : QString();
}

bool TFolderTreeDrop::eventFilter(QObject* Watched, QEvent* Event)
{
    // Compared with the viewport kept at the start, never asked of a tree being destroyed.
    if (Watched != viewport_)
        return false;
    const QEvent::Type T = Event->type();
    if (T != QEvent::DragEnter && T != QEvent::DragMove && T != QEvent::DragLeave && T != QEvent::Drop)
        return false;
    // Swallowed so that the tree's own leave handling never runs.
    if (T == QEvent::DragLeave)
        return true;
    auto* E = static_cast<QDropEvent*>(Event);
    const bool Copy = E->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const QString Folder = Target(E);
    if (T == QEvent::DragEnter) {
        // Entered over no folder, the drag may still move onto one.
        if (DroppedFiles(E->mimeData()).isEmpty()) {
            E->ignore();
            return true;
        }
        E->setDropAction(Copy ? Qt::CopyAction : Qt::MoveAction);
        E->accept();
        return true;
    }
    if (Folder.isEmpty()) {
        E->setDropAction(Qt::IgnoreAction);
        if (T == QEvent::DragMove)
            static_cast<QDragMoveEvent*>(E)->ignore(tree_->visualRect(tree_->indexAt(E->position().toPoint())));
        else
            E->ignore();
        return true;
    }
    E->setDropAction(Copy ? Qt::CopyAction : Qt::MoveAction);
    E->accept();
    if (T == QEvent::Drop) {
        const QStringList Files = DroppedFiles(E->mimeData());
        // The zero timer lets the handler run after the drop event has returned. The file list and
        // folder are captured by value now, while the event's data still exists.
        QTimer::singleShot(0, this, [this, Files, Folder, Copy] { onDrop_(Files, Folder, Copy); });
    }
    return true;
}
