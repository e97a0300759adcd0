// TCoreFiles: the data folder, the settings file and the REGEXP extension's path.
#include "vdCoreFiles.h"
#include "ConfigurationManager.h"
#include "FileOperations.h"
#include "vdWithSlash.h"

#include <QFileInfo>

// The configuration is made and every setting registered before any file is known; Load gives it
// its file name later.
TCoreFiles::TCoreFiles(TCoreSettings& Settings) : settings_(std::make_unique<TConfiguration>())
{
    Settings.RegisterSettings(*settings_);
}

TCoreFiles::~TCoreFiles() = default;

TStatus TCoreFiles::Load(const QString& ExeDir, const QString& IniFile)
{
    // A data folder set earlier through SetDataFolder is kept; only an empty one defaults to the
    // folder beside the executable.
    if (dataFolder_.isEmpty())
        dataFolder_ = WithSlash(ExeDir) + QStringLiteral("data/");
    // Normalised so that the appended "Vireldo.ini" and the folder comparison below both see a
    // trailing slash.
    dataFolder_ = WithSlash(dataFolder_);
    settingsFile_ =
        (!IniFile.isEmpty() && QFileInfo(IniFile).isFile()) ? IniFile : dataFolder_ + QStringLiteral("Vireldo.ini");
    settings_->FileName = settingsFile_;
    // A settings write stopped before its rename left its temp file beside the file.
    const QString settingsFolder = WithSlash(QFileInfo(settingsFile_).absolutePath());
    RemoveLeftoverTempFiles(settingsFolder);
    // The data folder is cleaned separately only when it differs from the settings folder, so no
    // folder is cleaned twice.
    if (settingsFolder != dataFolder_)
        RemoveLeftoverTempFiles(dataFolder_);
    TStatus read = settings_->Load();
    // An earlier failure is forgotten, so a later Load that succeeds allows saving again.
    unreadable_.reset();
    if (!read)
        unreadable_ = read.Error();
    return read;
}

TStatus TCoreFiles::SaveSettings()
{
    // Set before either failure return, so a failed attempt still counts as a call.
    settingsSaved_ = true;
    if (unreadable_)
        return TError{QStringLiteral("The settings could not be saved: the settings file could not be read at start "
                                     "and is kept as it is."),
                      unreadable_->Message, QStringLiteral("Settings")};
    if (TStatus saved = settings_->Save(); !saved)
        return TError{QStringLiteral("The settings could not be saved."), saved.Error().Message,
                      QStringLiteral("Settings")};
    return {};
}
