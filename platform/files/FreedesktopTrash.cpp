#include "FreedesktopTrash.h"
#include "FileNameCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// How many "name.N.ext" candidates are tried before giving up; the loop always ends.
constexpr int kMaxNameTries = 10000;

QString ErrnoText(int Err) { return QString::fromLocal8Bit(std::strerror(Err)); }

// A refusal that has no system reason beneath it.
TError Refused(QString Message) { return TError{std::move(Message), {}, {}}; }

// Path could not go to the trash because the system said Err.
TError Failed(const QString& Path, int Err)
{
    return TError{QStringLiteral("Cannot move \"%1\" to the trash: %2").arg(Path, ErrnoText(Err)), ErrnoText(Err), {}};
}

bool RenameNoReplace(const QByteArray& From, const QByteArray& To)
{
    return syscall(SYS_renameat2, AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE) == 0;
}

// Creates Folder (and its parents) with mode 0700 for the parts it creates.
bool MakeFolder(const QString& Folder)
{
    const QByteArray Name = EncodeFileName(Folder);
    struct stat St;
    if (::stat(Name.constData(), &St) == 0 && S_ISDIR(St.st_mode))
        return true;
    const QString Parent = QFileInfo(Folder).path();
    if (Parent != Folder && !MakeFolder(Parent))
        return false;
    return ::mkdir(Name.constData(), 0700) == 0 || errno == EEXIST;
}

// The mount point of the file system that holds Path (walking up while the device stays the same).
QString TopDirOf(const QString& Path, dev_t Device)
{
    QString Dir = QFileInfo(Path).absolutePath();
    for (;;) {
        const QString Up = QFileInfo(Dir).absolutePath() == Dir ? Dir : QDir::cleanPath(Dir + QStringLiteral("/.."));
        if (Up == Dir)
            return Dir;
        struct stat St;
        if (::stat(EncodeFileName(Up).constData(), &St) != 0 || St.st_dev != Device)
            return Dir;
        Dir = Up;
    }
}

// The trash folder for an item on another file system than the home trash, or empty with the
// system's reason in Why (a read-only volume, say).
QString VolumeTrash(const QString& TopDir, QString& Why)
{
    const QString Uid = QString::number(::getuid());
    // "$topdir/.Trash/$uid" is used only when .Trash is a real folder with the sticky bit.
    const QString Shared = TopDir + QStringLiteral("/.Trash");
    struct stat St;
    if (::lstat(EncodeFileName(Shared).constData(), &St) == 0 && S_ISDIR(St.st_mode) && (St.st_mode & S_ISVTX)) {
        const QString Own = Shared + QLatin1Char('/') + Uid;
        if (MakeFolder(Own + QStringLiteral("/files")) && MakeFolder(Own + QStringLiteral("/info")))
            return Own;
    }
    const QString Own = TopDir + QStringLiteral("/.Trash-") + Uid;
    if (MakeFolder(Own + QStringLiteral("/files")) && MakeFolder(Own + QStringLiteral("/info")))
        return Own;
    Why = ErrnoText(errno);
    return {};
}

QString Candidate(const QString& Name, int Try)
{
    if (Try == 0)
        return Name;
    const int Dot = Name.lastIndexOf(QLatin1Char('.'));
    if (Dot <= 0)
        return Name + QLatin1Char('.') + QString::number(Try);
    return Name.left(Dot) + QLatin1Char('.') + QString::number(Try) + Name.mid(Dot);
}

} // namespace

QString HomeTrashFolder()
{
    QString DataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (DataHome.isEmpty())
        DataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return DataHome + QStringLiteral("/Trash");
}

TResult<QString> MoveToTrash(const QString& PathIn)
{
    if (PathIn.isEmpty()) {
        return Refused(QStringLiteral("No file was named."));
    }
    const QString Path = QDir::cleanPath(QFileInfo(PathIn).absoluteFilePath());
    const QByteArray PathBytes = EncodeFileName(Path);
    struct stat Item;
    if (::lstat(PathBytes.constData(), &Item) != 0) {
        if (errno == ENOENT)
            return Refused(QStringLiteral("The file \"%1\" does not exist.").arg(Path));
        return Failed(Path, errno);
    }
    if (Path == QStringLiteral("/")) {
        return Refused(QStringLiteral("The root folder cannot be moved to the trash."));
    }

    // The home trash serves items on its own file system; others go to their volume's trash.
    QString Trash = HomeTrashFolder();
    QString InfoPath = Path;
    bool Ready = MakeFolder(Trash + QStringLiteral("/files")) && MakeFolder(Trash + QStringLiteral("/info"));
    struct stat TrashSt;
    const bool SameDevice =
        Ready && ::stat(EncodeFileName(Trash).constData(), &TrashSt) == 0 && TrashSt.st_dev == Item.st_dev;
    if (!SameDevice) {
        const QString TopDir = TopDirOf(Path, Item.st_dev);
        QString Why;
        Trash = VolumeTrash(TopDir, Why);
        // Paths in a volume's trash are relative to the volume's top folder.
        InfoPath = TopDir == QStringLiteral("/") ? Path.mid(1) : Path.mid(TopDir.size() + 1);
        if (Trash.isEmpty()) {
            return TError{
                QStringLiteral("Cannot move \"%1\" to the trash: there is no usable trash folder on its volume (%2).")
                    .arg(Path, Why),
                Why, {}};
        }
    }

    const QString Name = QFileInfo(Path).fileName();
    const QString Date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    const QByteArray Info =
        "[Trash Info]\nPath=" + EncodeFileName(InfoPath).toPercentEncoding("/") + "\nDeletionDate=" + Date.toLatin1() + "\n";
    for (int Try = 0; Try < kMaxNameTries; ++Try) {
        const QString Stem = Candidate(Name, Try);
        const QByteArray InfoFile =
            EncodeFileName(Trash + QStringLiteral("/info/") + Stem + QStringLiteral(".trashinfo"));
        const QByteArray Target = EncodeFileName(Trash + QStringLiteral("/files/") + Stem);
        // The info file is created exclusively first: it reserves the name.
        const int Fd = ::open(InfoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Fd < 0) {
            if (errno == EEXIST)
                continue;
            return Failed(Path, errno);
        }
        const bool Written = ::write(Fd, Info.constData(), size_t(Info.size())) == Info.size();
        const bool Closed = ::close(Fd) == 0;
        if (!Written || !Closed) {
            const int Err = errno;
            ::unlink(InfoFile.constData());
            return Failed(Path, Err);
        }
        if (RenameNoReplace(PathBytes, Target))
            return DecodeFileName(Target);
        const int Err = errno;
        ::unlink(InfoFile.constData());
        if (Err == EEXIST)
            continue; // a stray file without its info file holds the name
        return Failed(Path, Err);
    }
    return Refused(
        QStringLiteral("Cannot move \"%1\" to the trash: too many items of that name are in the trash.").arg(Path));
}
