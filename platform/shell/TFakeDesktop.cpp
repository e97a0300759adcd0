#include "TFakeDesktop.h"

bool TFakeDesktop::Record(const QString& Line, QString* Error)
{
    Calls << Line;
    if (Fail && Error)
        *Error = QStringLiteral("refused by the test desktop");
    return !Fail;
}

bool TFakeDesktop::MoveToTrash(const QString& Path, QString& Error) { return Record("trash " + Path, &Error); }
bool TFakeDesktop::OpenFile(const QString& Path) { return Record("open " + Path); }
bool TFakeDesktop::OpenUrl(const QString& Url) { return Record("url " + Url); }
bool TFakeDesktop::OpenFolder(const QString& Folder) { return Record("folder " + Folder); }
bool TFakeDesktop::ShowInFileManager(const QString& Path) { return Record("show " + Path); }
bool TFakeDesktop::ShowProperties(const QString& Path) { return Record("properties " + Path); }

bool TFakeDesktop::StartProgram(const QString& Program, const QStringList& Arguments, const QString& WorkingDir,
                                QString& Error)
{
    QString Line = "start " + Program;
    for (const QString& A : Arguments)
        Line += " [" + A + "]";
    if (!WorkingDir.isEmpty())
        Line += " in " + WorkingDir;
    return Record(Line, &Error);
}

bool TFakeDesktop::SetWallpaper(const QString& ImagePath, QString& Error)
{
    return Record("wallpaper " + ImagePath, &Error);
}
