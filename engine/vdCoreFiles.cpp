// TCoreFiles: the data folder, the settings file and the REGEXP extension's path.
#include "vdCoreFiles.h"
#include "ConfigurationManager.h"
#include "vdWithSlash.h"

#include <QFileInfo>

TCoreFiles::TCoreFiles(TCoreSettings& Settings) : settings_(std::make_unique<TConfiguration>())
{
    Settings.RegisterSettings(*settings_);
}

TCoreFiles::~TCoreFiles() = default;

void TCoreFiles::Load(const QString& ExeDir, const QString& IniFile)
{
    if (dataFolder_.isEmpty())
        dataFolder_ = WithSlash(ExeDir) + QStringLiteral("data/");
    dataFolder_ = WithSlash(dataFolder_);
    settingsFile_ =
        (!IniFile.isEmpty() && QFileInfo(IniFile).isFile()) ? IniFile : dataFolder_ + QStringLiteral("Vireldo.ini");
    settings_->FileName = settingsFile_;
    settings_->Load();
}

TStatus TCoreFiles::SaveSettings()
{
    settingsSaved_ = true;
    QString error;
    if (!settings_->Save(&error))
        return TError{QStringLiteral("The settings could not be saved."), error, QStringLiteral("Settings")};
    return {};
}
