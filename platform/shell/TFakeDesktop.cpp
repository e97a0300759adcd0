/*
 * Each request becomes one line passed to Record, which appends it to Calls before looking at
 * Fail, so a refused request is recorded too. The bool methods reduce the status to Ok().
 */
#include "TFakeDesktop.h"

TStatus TFakeDesktop::Record(const QString& Line)
{
    Calls << Line;
    if (Fail)
        return TError{QStringLiteral("refused by the test desktop"), {}, {}};
    return {};
}

TStatus TFakeDesktop::MoveToTrash(const QString& Path) { return Record("trash " + Path); }
bool TFakeDesktop::OpenFile(const QString& Path) { return Record("open " + Path).Ok(); }
bool TFakeDesktop::OpenUrl(const QString& Url) { return Record("url " + Url).Ok(); }
bool TFakeDesktop::OpenFolder(const QString& Folder) { return Record("folder " + Folder).Ok(); }
bool TFakeDesktop::ShowInFileManager(const QString& Path) { return Record("show " + Path).Ok(); }
bool TFakeDesktop::ShowProperties(const QString& Path) { return Record("properties " + Path).Ok(); }

TStatus TFakeDesktop::StartProgram(const QString& Program, const QStringList& Arguments, const QString& WorkingDir)
{
    // Each argument is bracketed so spaces and empty arguments stay visible: program "/bin/x" with
    // arguments "a b" and "" gives "start /bin/x [a b] []".
    QString Line = "start " + Program;
    for (const QString& A : Arguments)
        Line += " [" + A + "]";
    if (!WorkingDir.isEmpty())
        Line += " in " + WorkingDir;
    return Record(Line);
}

TStatus TFakeDesktop::SetWallpaper(const QString& ImagePath) { return Record("wallpaper " + ImagePath); }
