#include "DataLocations.h"

#include "FileNameCodec.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace {

QString WithSlash(QString Path)
{
    if (!Path.endsWith(QLatin1Char('/')))
        Path += QLatin1Char('/');
    return Path;
}

// An XDG base folder: the variable when it holds an absolute path (the standard says a relative
// one is to be ignored), else the default below the home folder.
QString BaseFolder(const TGetEnv& GetEnv, const char* Variable, const QString& HomeDefault)
{
    const QString Value = GetEnv(Variable);
    if (Value.startsWith(QLatin1Char('/')))
        return WithSlash(QDir::cleanPath(Value));
    QString Home = GetEnv("HOME");
    if (!Home.startsWith(QLatin1Char('/')))
        Home = QDir::homePath();
    return WithSlash(QDir::cleanPath(Home + QLatin1Char('/') + HomeDefault));
}

} // namespace

TDataLocations ResolveDataLocations(const QString& ProgramDir, const TGetEnv& GetEnv)
{
    TDataLocations L;
    L.ProgramDir = WithSlash(ProgramDir);
    if (QFileInfo(L.ProgramDir + QStringLiteral("data")).isDir()) {
        L.Portable = true;
        L.ConfigDir = L.ProgramDir + QStringLiteral("data/");
        L.UserDataDir = L.ProgramDir;
        return L;
    }
    L.ConfigDir = BaseFolder(GetEnv, "XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("vireldo/");
    L.UserDataDir = BaseFolder(GetEnv, "XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("vireldo/");
    return L;
}

TDataLocations ResolveDataLocations(const QString& ProgramDir)
{
    return ResolveDataLocations(ProgramDir, [](const char* Name) {
        const char* Value = std::getenv(Name);
        return Value ? DecodeFileName(Value) : QString();
    });
}

void ApplyCommandLineFolders(TDataLocations& Where, const QString& ConfigValue, const QString& DatabaseValue,
                             const QString& CurrentFolder)
{
    if (ConfigValue.isEmpty() || DatabaseValue.isEmpty())
        return;
    QString Config = ConfigValue.startsWith(QLatin1Char('/')) ? ConfigValue : WithSlash(CurrentFolder) + ConfigValue;
    const QFileInfo Info(Config);
    // An existing file is the settings file; anything else is the settings folder.
    if (Info.isFile()) {
        Config = Info.absolutePath();
        // The other settings files go beside the one named.
        Where.ConfigDir = WithSlash(QDir::cleanPath(Config));
    }
    Where.UserDataDir = WithSlash(QDir::cleanPath(Config));
}
