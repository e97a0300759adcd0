// The folder tree's icons and type names, told from the file's kind alone. Qt's own provider reads
// every file the tree's model sees to guess its type, over and over in a busy folder such as /tmp.
#pragma once

#include <QAbstractFileIconProvider>

// The model asks from its gatherer thread: the icons are made once, on the GUI thread, and only
// copied there.
class TFolderIconProvider : public QAbstractFileIconProvider {
public:
    TFolderIconProvider();
    QIcon icon(IconType Type) const override;
    QIcon icon(const QFileInfo& Info) const override;
    QString type(const QFileInfo& Info) const override;

private:
    QIcon folder_, file_;
};
