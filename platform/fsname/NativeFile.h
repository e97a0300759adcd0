// Opening a file by its path for Qt's streams with the name's real bytes: QFile given a path
// would encode it with QFile::encodeName and miss names that are not UTF-8.
#pragma once
#include <QIODevice>
#include <QString>

class QFile;

// Opens the regular file (links followed) at Path for reading into File, which owns the handle
// from then on; Extra adds open flags such as Unbuffered. A Qt resource path (":/...") opens as
// QFile opens it. False when it cannot be opened or is not a regular file.
[[nodiscard]] bool OpenForRead(QFile& File, const QString& Path, QIODevice::OpenMode Extra = {});
