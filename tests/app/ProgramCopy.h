// A copy of the built program in a test's own folder, so that it looks for its data beside
// itself there. A hard link where the folder shares the build's file system: the executable
// carries its debug information (about 100 MB), and several such tests run at once.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

inline bool PlaceProgramCopy(const QString& Dest)
{
    if (::link(QFile::encodeName(QStringLiteral(VIRELDO_EXE)).constData(), QFile::encodeName(Dest).constData()) == 0)
        return true;
    return QFile::copy(QStringLiteral(VIRELDO_EXE), Dest);
}

// Dir (ending in a slash) set up for a run of the real program: "prog/vireldo" and an empty
// "pics/" for the pictures it opens.
inline bool PlaceProgramWithPictureFolder(const QString& Dir)
{
    return QDir().mkpath(Dir + QStringLiteral("prog")) && QDir().mkpath(Dir + QStringLiteral("pics")) &&
           PlaceProgramCopy(Dir + QStringLiteral("prog/vireldo"));
}
