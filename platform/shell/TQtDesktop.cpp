#include "TQtDesktop.h"
#include "FileNameCodec.h"
#include "FileQueries.h"
#include "FreedesktopTrash.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

namespace {

// The URL of a local file by the bytes of its name.
QUrl FileUrl(const QString& Path) { return QUrl::fromEncoded(LocalFileUrl(QFileInfo(Path).absoluteFilePath())); }

QString FileUrlText(const QString& Path) { return QString::fromLatin1(LocalFileUrl(QFileInfo(Path).absoluteFilePath())); }

} // namespace

bool TQtDesktop::MoveToTrash(const QString& Path, QString& Error) { return ::MoveToTrash(Path, Error); }

bool TQtDesktop::OpenFile(const QString& Path) { return QDesktopServices::openUrl(FileUrl(Path)); }

bool TQtDesktop::OpenUrl(const QString& Url)
{
    const QUrl U = QUrl::fromUserInput(Url);
    return U.isValid() && QDesktopServices::openUrl(U);
}

bool TQtDesktop::OpenFolder(const QString& Folder)
{
    return IsFolder(Folder) && QDesktopServices::openUrl(FileUrl(Folder));
}

bool TQtDesktop::ShowInFileManager(const QString& Path)
{
    const QFileInfo Info(Path);
    if (!PathExists(Path))
        return false;
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (Bus.isConnected()) {
        QDBusInterface Fm(QStringLiteral("org.freedesktop.FileManager1"),
                          QStringLiteral("/org/freedesktop/FileManager1"),
                          QStringLiteral("org.freedesktop.FileManager1"), Bus);
        if (Fm.isValid()) {
            const QDBusMessage Reply =
                Fm.call(QStringLiteral("ShowItems"),
                        QStringList{FileUrlText(Path)}, QString());
            if (Reply.type() != QDBusMessage::ErrorMessage)
                return true;
        }
    }
    return OpenFolder(IsFolder(Path) ? Info.absoluteFilePath() : Info.absolutePath());
}

bool TQtDesktop::ShowProperties(const QString& Path)
{
    if (!PathExists(Path))
        return false;
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
        return false;
    QDBusInterface Fm(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                      QStringLiteral("org.freedesktop.FileManager1"), Bus);
    if (!Fm.isValid())
        return false;
    const QDBusMessage Reply = Fm.call(QStringLiteral("ShowItemProperties"),
                                       QStringList{FileUrlText(Path)}, QString());
    return Reply.type() != QDBusMessage::ErrorMessage;
}

bool TQtDesktop::StartProgram(const QString& Program, const QStringList& Arguments, const QString& WorkingDir,
                              QString& Error)
{
    if (Program.isEmpty()) {
        Error = QStringLiteral("No program given.");
        return false;
    }
    // A bare name is looked up on PATH; anything else must be an executable file.
    const QString Exe = Program.contains(QLatin1Char('/')) ? Program : QStandardPaths::findExecutable(Program);
    const QFileInfo Info(Exe);
    if (Exe.isEmpty() || !Info.isFile() || !Info.isExecutable()) {
        Error = QStringLiteral("The program \"%1\" cannot be found or is not executable.").arg(Program);
        return false;
    }
    QProcess Proc;
    Proc.setProgram(Exe);
    Proc.setArguments(Arguments);
    if (!WorkingDir.isEmpty())
        Proc.setWorkingDirectory(WorkingDir);
    if (!Proc.startDetached()) {
        Error = QStringLiteral("Cannot start \"%1\": %2").arg(Program, Proc.errorString());
        return false;
    }
    return true;
}

bool TQtDesktop::SetWallpaper(const QString& ImagePath, QString& Error)
{
    if (!IsFile(ImagePath)) {
        Error = QStringLiteral("The file \"%1\" does not exist.").arg(ImagePath);
        return false;
    }
    const QString Uri = FileUrlText(ImagePath);

    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (Bus.isConnected()) {
        QDBusInterface Portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                              QStringLiteral("/org/freedesktop/portal/desktop"),
                              QStringLiteral("org.freedesktop.portal.Wallpaper"), Bus);
        if (Portal.isValid()) {
            QVariantMap Options;
            Options.insert(QStringLiteral("show-preview"), false);
            Options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
            const QDBusMessage Reply = Portal.call(QStringLiteral("SetWallpaperURI"), QString(), Uri, Options);
            if (Reply.type() != QDBusMessage::ErrorMessage)
                return true;
        }
    }

    const QString GSettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (!GSettings.isEmpty()) {
        auto Set = [&](const QString& Key) {
            QProcess P;
            P.start(GSettings, {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.background"), Key, Uri});
            return P.waitForFinished(5000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
        };
        if (Set(QStringLiteral("picture-uri"))) {
            // Only newer desktops know the dark-style key; its failure does not matter.
            Set(QStringLiteral("picture-uri-dark"));
            return true;
        }
    }
    Error = QStringLiteral("Cannot set the wallpaper: neither the desktop portal nor gsettings accepted it.");
    return false;
}
