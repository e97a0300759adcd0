/*
 * Answers icon and type-name queries from a file's kind and suffix alone, using two standard style
 * icons fetched once in the constructor.
 */
#include "FolderIconProvider.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

TFolderIconProvider::TFolderIconProvider()
    : folder_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      file_(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
{}

TFolderIconProvider& TFolderIconProvider::Shared()
{
    // Built on the first call, which must come after the application's style exists.
    static TFolderIconProvider Provider;
    return Provider;
}

QIcon TFolderIconProvider::icon(IconType Type) const { return Type == File ? file_ : folder_; }

QIcon TFolderIconProvider::icon(const QFileInfo& Info) const { return icon(Info.isDir() ? Folder : File); }

QString TFolderIconProvider::type(const QFileInfo& Info) const
{
    if (Info.isDir())
        return QStringLiteral("Folder");
    if (!Info.isFile())
        return QStringLiteral("Special File");
    const QString Suffix = Info.suffix();
    // For example, "photo.jpg" gives "JPG File", and a regular file with no suffix gives "File".
    return Suffix.isEmpty() ? QStringLiteral("File") : Suffix.toUpper() + QStringLiteral(" File");
}
