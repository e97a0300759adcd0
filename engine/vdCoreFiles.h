// TCoreFiles: where the core keeps its files: the data folder, the settings file and its binding
// to the settings (ConfigurationManager.h), and the REGEXP extension the catalogue loads. Owned
// by the core (TVireldo::Files()); GUI thread only.
#pragma once
#include "vdError.h"

#include <QString>

#include <memory>
#include <optional>

class TConfiguration;
struct TCoreSettings;

class TCoreFiles {
public:
    // Binds every one of Settings to the settings file (RegisterSettings); touches no file.
    explicit TCoreFiles(TCoreSettings& Settings);
    ~TCoreFiles();
    TCoreFiles(const TCoreFiles&) = delete;
    TCoreFiles& operator=(const TCoreFiles&) = delete;

    // With a trailing "/" once the core is initialised; set before Init.
    const QString& DataFolder() const { return dataFolder_; }
    void SetDataFolder(const QString& Folder) { dataFolder_ = Folder; }
    // Full path of the REGEXP extension for the catalogue; empty keeps the system's. Set before
    // Init.
    const QString& PcreExtensionPath() const { return pcreExtensionPath_; }
    void SetPcreExtensionPath(const QString& Path) { pcreExtensionPath_ = Path; }
    // The settings file chosen by Load.
    const QString& SettingsFile() const { return settingsFile_; }
    // The settings file's binding.
    TConfiguration& Settings() const { return *settings_; }

    // The core's Init: an empty data folder is ExeDir + "data/"; the settings file is IniFile
    // when that is a file, else "Vireldo.ini" of the data folder; removes the temp files a stopped
    // settings write left in its folder and the data folder (RemoveLeftoverTempFiles); reads it (a
    // missing file reads as empty, every setting keeps its value). Fails, every setting kept, for a file that
    // exists but cannot be read; SaveSettings then leaves that file alone.
    [[nodiscard]] TStatus Load(const QString& ExeDir, const QString& IniFile);
    // Writes the settings file now; the window calls it as it closes, to show a failure (a full
    // disk leaves the old file and says so). The core's destructor writes it only when this was
    // not called. A settings file Load could not read is not written over: it holds settings
    // this run never saw.
    [[nodiscard]] TStatus SaveSettings();
    bool SettingsSaved() const { return settingsSaved_; }

private:
    std::unique_ptr<TConfiguration> settings_;
    QString dataFolder_;
    QString pcreExtensionPath_;
    QString settingsFile_;
    bool settingsSaved_ = false;
    // Why Load could not read the settings file; the file is kept as it is.
    std::optional<TError> unreadable_;
};
