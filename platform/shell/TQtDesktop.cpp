/*
 * Carries out desktop requests on a freedesktop-style desktop. Files and folders open through
 * QDesktopServices with URLs built from the bytes of their names. The file manager and the
 * wallpaper are reached over the D-Bus session bus, with fallbacks: opening the containing folder,
 * or running gsettings. Programs start through a double fork, so the program runs in its own
 * session and never becomes a child to reap. Trash requests go to the free MoveToTrash function.
 */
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

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The URL of a local file by the bytes of its name.
QUrl FileUrl(const QString& Path) { return QUrl::fromEncoded(LocalFileUrl(QFileInfo(Path).absoluteFilePath())); }

// The same URL as text for D-Bus calls that take URI strings; fromLatin1 maps each byte to one
// character.
QString FileUrlText(const QString& Path) { return QString::fromLatin1(LocalFileUrl(QFileInfo(Path).absoluteFilePath())); }

// Starts Args[0] with Args detached from us (its own session, no child left to reap), in Dir when
// not empty. False with Err when it could not be started (the exec's own failure included). Only
// async-signal-safe calls run between fork and exec.
bool SpawnDetached(const std::vector<QByteArray>& Args, const QByteArray& Dir, int& Err)
{
    // Argv points into the buffers of Args, which must stay alive until the exec; execv needs the
    // closing nullptr.
    std::vector<char*> Argv;
    for (const QByteArray& A : Args)
        Argv.push_back(const_cast<char*>(A.constData()));
    Argv.push_back(nullptr);
    // The pipe carries an errno from the intermediate child or the grandchild. A successful exec
    // closes the grandchild's write end (O_CLOEXEC), and once every write end is closed the
    // parent's read sees end of file.
    int Report[2];
    if (::pipe2(Report, O_CLOEXEC) != 0) {
        Err = errno;
        return false;
    }
    const pid_t Child = ::fork();
    if (Child < 0) {
        Err = errno;
        ::close(Report[0]);
        ::close(Report[1]);
        return false;
    }
    if (Child == 0) {
        ::close(Report[0]);
        ::setsid();
        // The intermediate child exits at once, so the program is orphaned and the waitpid below
        // reaps only this short-lived process.
        const pid_t Grandchild = ::fork();
        if (Grandchild != 0) {
            // A failed second fork reports its errno; either way the intermediate child exits with
            // 0, and its status is never looked at.
            if (Grandchild < 0) {
                const int E = errno;
                (void)!::write(Report[1], &E, sizeof E);
            }
            ::_exit(0);
        }
        // The program gets a plain signal state, not ours.
        sigset_t None;
        ::sigemptyset(&None);
        ::sigprocmask(SIG_SETMASK, &None, nullptr);
        // A blocked signal mask and an ignored SIGPIPE both survive exec, so both are reset before
        // it.
        struct sigaction Default {};
        Default.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &Default, nullptr);
        // chdir runs in the grandchild, so only the program's directory changes; a failure reports
        // its errno and exits with 127 without running the program.
        if (!Dir.isEmpty() && ::chdir(Dir.constData()) != 0) {
            const int E = errno;
            (void)!::write(Report[1], &E, sizeof E);
            ::_exit(127);
        }
        ::execv(Argv[0], Argv.data());
        // Reached only when execv fails.
        const int E = errno;
        (void)!::write(Report[1], &E, sizeof E);
        ::_exit(127);
    }
    ::close(Report[1]);
    int Status = 0;
    // Waits only for the intermediate child, retrying when a signal interrupts the wait.
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes at the exec (close-on-exec): nothing read means the program runs.
    int E = 0;
    // The read blocks until the grandchild either execs or writes an errno and exits. For example,
    // a WorkingDir that does not exist makes chdir fail with ENOENT: sizeof E bytes arrive, and
    // the call returns false with Err set to ENOENT.
    ssize_t N;
    while ((N = ::read(Report[0], &E, sizeof E)) < 0 && errno == EINTR) {
    }
    ::close(Report[0]);
    // Anything but a whole errno, including end of file, counts as started.
    if (N == ssize_t(sizeof E)) {
        Err = E;
        return false;
    }
    return true;
}

} // namespace

TStatus TQtDesktop::MoveToTrash(const QString& Path) { return ::MoveToTrash(Path).Status(); }

bool TQtDesktop::OpenFile(const QString& Path) { return QDesktopServices::openUrl(FileUrl(Path)); }

bool TQtDesktop::OpenUrl(const QString& Url)
{
    // fromUserInput turns a bare host name into an http URL and an absolute path into a file URL;
    // a result that is not valid opens nothing.
    const QUrl U = QUrl::fromUserInput(Url);
    return U.isValid() && QDesktopServices::openUrl(U);
}

bool TQtDesktop::OpenFolder(const QString& Folder)
{
    // A path that is not a folder fails before anything is opened.
    return IsFolder(Folder) && QDesktopServices::openUrl(FileUrl(Folder));
}

bool TQtDesktop::ShowInFileManager(const QString& Path)
{
    const QFileInfo Info(Path);
    if (!PathExists(Path))
        return false;
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (Bus.isConnected()) {
        // FileManager1's ShowItems takes a list of URIs and a startup id, which is passed empty.
        QDBusInterface Fm(QStringLiteral("org.freedesktop.FileManager1"),
                          QStringLiteral("/org/freedesktop/FileManager1"),
                          QStringLiteral("org.freedesktop.FileManager1"), Bus);
        if (Fm.isValid()) {
            const QDBusMessage Reply =
                Fm.call(QStringLiteral("ShowItems"),
                        QStringList{FileUrlText(Path)}, QString());
            // Any reply that is not an error counts as shown. With no bus, no service or an error
            // reply, the folder is opened instead.
            if (Reply.type() != QDBusMessage::ErrorMessage)
                return true;
        }
    }
    // A file's containing folder opens without the file selected; a folder opens itself rather
    // than its parent.
    return OpenFolder(IsFolder(Path) ? Info.absoluteFilePath() : Info.absolutePath());
}

bool TQtDesktop::ShowProperties(const QString& Path)
{
    if (!PathExists(Path))
        return false;
    QDBusConnection Bus = QDBusConnection::sessionBus();
    // ShowProperties has no fallback, so each failure on the D-Bus path returns false.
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

TStatus TQtDesktop::StartProgram(const QString& Program, const QStringList& Arguments, const QString& WorkingDir)
{
    if (Program.isEmpty())
        return TError{QStringLiteral("No program given."), {}, {}};
    // A bare name is looked up on PATH; anything else must be an executable file.
    const QString Exe = Program.contains(QLatin1Char('/')) ? Program : QStandardPaths::findExecutable(Program);
    const QFileInfo Info(Exe);
    if (Exe.isEmpty() || !Info.isFile() || !Info.isExecutable())
        return TError{QStringLiteral("The program \"%1\" cannot be found or is not executable.").arg(Program), {}, {}};
    // Arguments are usually file names: they go out with their real bytes (QProcess would encode
    // them with the locale and lose bytes that are not UTF-8).
    std::vector<QByteArray> Args;
    Args.push_back(EncodeFileName(Exe));
    for (const QString& A : Arguments)
        Args.push_back(EncodeFileName(A));
    int Err = 0;
    // The working directory goes through the same byte encoding; SpawnDetached skips chdir when
    // the result is empty.
    if (!SpawnDetached(Args, EncodeFileName(WorkingDir), Err)) {
        // strerror's text is in the locale's encoding, so it is decoded as local 8-bit.
        const QString Why = QString::fromLocal8Bit(std::strerror(Err));
        return TError{QStringLiteral("Cannot start \"%1\": %2").arg(Program, Why), Why, {}};
    }
    return {};
}

TStatus TQtDesktop::SetWallpaper(const QString& ImagePath)
{
    if (!IsFile(ImagePath))
        return TError{QStringLiteral("The file \"%1\" does not exist.").arg(ImagePath), {}, {}};
    const QString Uri = FileUrlText(ImagePath);
    // Kept so that the final error can carry the portal's reason when gsettings fails too.
    QString PortalWhy; // what the portal said when it refused

    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (Bus.isConnected()) {
        QDBusInterface Portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                              QStringLiteral("/org/freedesktop/portal/desktop"),
                              QStringLiteral("org.freedesktop.portal.Wallpaper"), Bus);
        if (Portal.isValid()) {
            QVariantMap Options;
            // No preview dialog, and the background only, not the lock screen.
            Options.insert(QStringLiteral("show-preview"), false);
            Options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
            // The empty first argument is the parent window identifier.
            const QDBusMessage Reply = Portal.call(QStringLiteral("SetWallpaperURI"), QString(), Uri, Options);
            if (Reply.type() != QDBusMessage::ErrorMessage)
                return {};
            PortalWhy = Reply.errorMessage();
        }
    }

    // Reached when there is no bus, no portal, or the portal refused.
    const QString GSettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (!GSettings.isEmpty()) {
        auto Set = [&](const QString& Key) {
            QProcess P;
            P.start(GSettings, {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.background"), Key, Uri});
            // Each call waits at most 5000 ms; a timeout, a crash or a non-zero exit code counts
            // as failure.
            return P.waitForFinished(5000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
        };
        if (Set(QStringLiteral("picture-uri"))) {
            // Only newer desktops know the dark-style key; its failure does not matter.
            Set(QStringLiteral("picture-uri-dark"));
            return {};
        }
    }
    // Reached when the portal did not accept the image and gsettings is missing or failed on
    // picture-uri.
    return TError{QStringLiteral("Cannot set the wallpaper: neither the desktop portal nor gsettings accepted it."),
                  PortalWhy, {}};
}
