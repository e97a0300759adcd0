// TFolderTreeDrop: files dropped onto a folder of the folder tree (from the grid or from other
// programs, as a list of local file URLs) are handed on as a move, or a copy with Ctrl or Shift held. The
// tree's own drop handling never runs, so nothing reaches the disk behind the catalogue's back.
#pragma once
#include <QObject>
#include <QStringList>

#include <functional>

class QDropEvent;
class QMimeData;
class QTreeView;

class TFolderTreeDrop : public QObject {
public:
    // FolderAt: the folder of a node; OnDrop runs from the event loop after the drop has ended
    // (the drag's source is free again by then), with the files, the folder and whether to copy.
    using TOnDrop = std::function<void(const QStringList& Files, const QString& Folder, bool Copy)>;
    TFolderTreeDrop(QTreeView* Tree, std::function<QString(const QPoint& At)> FolderAt, TOnDrop OnDrop);

    // The local files a drag carries (folders and remote URLs left out).
    [[nodiscard]] static QStringList DroppedFiles(const QMimeData* Data);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The folder under the event's position when the drag may end there, else empty.
    QString Target(const QDropEvent* Event) const;

    QTreeView* tree_;
    QObject* viewport_;
    std::function<QString(const QPoint& At)> folderAt_;
    TOnDrop onDrop_;
};
