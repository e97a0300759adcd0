/*
 * Answers icons and type names only from whether an entry is a directory. It uses the application
 * style's standard folder and file icons, fetched once in the constructor.
 */
#include "FolderIconProvider.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

TFolderIconProvider::TFolderIconProvider()
    : folder_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      file_(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
{}

QIcon TFolderIconProvider::icon(IconType Type) const { return Type == File ? file_ : folder_; }

QIcon TFolderIconProvider::icon(const QFileInfo& Info) const { return icon(Info.isDir() ? Folder : File); }

QString TFolderIconProvider::type(const QFileInfo& Info) const
{
    return Info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
}
