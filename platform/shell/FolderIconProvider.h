// The icons and type names of every file list the program shows (folder trees, completers, file
// dialogs), told from the name and the file's kind alone: nothing is opened to show it. Qt's own
// provider reads a file to guess its type, which never returns for /proc/kmsg and costs a read
// of every file of a busy folder such as /tmp, over and over.
#pragma once

#include <QAbstractFileIconProvider>

// The models ask from their gatherer threads: the icons are made once, on the GUI thread, and
// only copied there.
class TFolderIconProvider : public QAbstractFileIconProvider {
public:
    TFolderIconProvider();
    QIcon icon(IconType Type) const override;
    QIcon icon(const QFileInfo& Info) const override;
    // "Folder", "JPG File" (the suffix upper-cased), "File", or "Special File" (a FIFO, a
    // device or a socket).
    QString type(const QFileInfo& Info) const override;

    // The provider the program's file dialogs and dialog trees share: made on the first call (on
    // the GUI thread, once the application object exists) and kept to the end, so it outlives
    // every model that asks it.
    static TFolderIconProvider& Shared();

private:
    QIcon folder_, file_;
};
