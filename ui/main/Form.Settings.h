// TFSettings: the "Vireldo Settings" dialog. Its controls are bound to the core's settings by a
// table (check box, item index or value to a field); Apply reads the core's settings, stores the
// controls into them and hands them back through the host's setter, so settings the dialog does
// not show stay as they are. It also maintains the catalogue's folder list: deleting folders
// (selected, orphaned, all), deleting entries of files that are gone, relocating a folder,
// compacting and backing up. Created once and kept; later showings keep the controls as they
// were left (also after Cancel). Errors are shown through the prompter.
#pragma once

#include "ConfigurationManager.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QWidget;
class TColorButton;
class TCatalogueMaintenance;
class TStatus;
class TImageItem;

// What the dialog needs of the program; the main window points these at the core.
struct TSettingsHost {
    // The core's current settings.
    std::function<TCoreSettings()> Read;
    // Gives the core new settings (and clears its memory cache and redraws).
    std::function<void(const TCoreSettings&)> Apply;
    // The catalogue's upkeep commands for the maintenance page; unset or without a catalogue, the
    // page's commands do nothing.
    std::function<TCatalogueMaintenance()> Maintenance;
    // Empties the core's view after a maintenance command.
    std::function<void()> ClearView;
    // The main window's database backup.
    std::function<void()> Backup;
    // Lets the user pick among the candidates of "Delete Orphaned Files"; the picked ones. Unset:
    // a question whether to remove them all.
    std::function<std::vector<const TImageItem*>(const std::vector<const TImageItem*>&)> SelectItems;
    // Lets the user pick which of the folders of "Delete Orphaned Folders" go; a mark per folder,
    // none set when the list was cancelled. Unset: a question whether to remove them all.
    std::function<std::vector<bool>(const QStringList& Folders)> SelectFolders;
};

// One control bound to one setting field of the dialog's working copy.
struct TSettingBinding {
    QWidget* Control = nullptr;
    std::variant<bool*, uint8_t*, int32_t*> Setting;
};

class TFSettings : public QDialog {
public:
    explicit TFSettings(TSettingsHost Host, QWidget* Parent = nullptr);
    ~TFSettings() override;

    // First showing: fills the page list, makes the bindings and loads the controls. Every
    // showing: refreshes the folder list.
    void FormShow();
    // Empties the folder list (on close).
    void FormClose();
    void bApplyClick();
    void bOKClick();
    void RefreshFolderList();
    // The folder ID of the entry at Index (the current entry for a negative Index); -1 when the
    // index is -1 and nothing is selected.
    int SelectedFolderID(int Index = -1) const;
    void bFolderDelSelectedClick();
    void bFolderDelAllClick();
    void Folders1Click(); // "Delete Orphaned Folders"
    void Files1Click();   // "Delete Orphaned Files"
    void bFolderRelocateClick();
    void bDBOptimizeClick();
    void bDBBackupClick();

    const std::vector<TSettingBinding>& Bindings() const { return bindings_; }

    QListWidget* lbPages = nullptr;
    QStackedWidget* Pages = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;
    QPushButton* bApply = nullptr;
    // General
    QCheckBox* cbTabletGestures = nullptr;
    QCheckBox* cbTabletEnlarge = nullptr;
    QCheckBox* cbTabletAutoRotate = nullptr;
    QCheckBox* cbTabletRotateRight = nullptr;
    QCheckBox* cbTabletRotateDisable = nullptr;
    QComboBox* cmbStartupOpen = nullptr;
    // Browsing
    TColorButton* colBackground = nullptr;
    QCheckBox* cbWrapAround = nullptr;
    QComboBox* cmbPreviewQuality = nullptr;
    QCheckBox* cbAccelEnable = nullptr;
    QComboBox* cmbAccelDownscale = nullptr;
    QComboBox* cmbAccelUpscale = nullptr;
    QComboBox* cmbAccelDoubling = nullptr;
    // Scaling
    QCheckBox* cbScaleUpAll = nullptr;
    QComboBox* cmbScaleUpAllQuality = nullptr;
    QCheckBox* cbScaleUpDbl = nullptr;
    QSpinBox* seScaleUpDblMaxScale = nullptr;
    QSpinBox* seScaleUpDblMaxScaleAnim = nullptr;
    QComboBox* cmbScaleUpDblQuality = nullptr;
    QComboBox* cmbScaleDownQuality = nullptr;
    QCheckBox* cbScaleDownPercentage = nullptr;
    QSpinBox* seScaleDownPercentage = nullptr;
    // Thumbnail
    QSpinBox* seThumbsizeX = nullptr;
    QSpinBox* seThumbsizeY = nullptr;
    QComboBox* cmbThumbnailScaling = nullptr;
    QCheckBox* cbThumbnailSharpen = nullptr;
    QComboBox* cmbThumbnailCaption = nullptr;
    // Database
    QListWidget* lbDBFolders = nullptr;
    QToolButton* bFolderDelOrphaned = nullptr;
    QPushButton* bFolderRelocate = nullptr;
    QPushButton* bDBOptimize = nullptr;
    QPushButton* bDBBackup = nullptr;
    // Advanced
    QSpinBox* seCacheFullscreen = nullptr;
    QSpinBox* seMaxScanThreads = nullptr;

private:
    void BuildPages();
    void MakeBindings();
    void LoadBindings();
    void StoreBindings();
    // Shows a maintenance command's failure; True when it succeeded.
    static bool Shown(const TStatus& Done);
    // The maintenance commands over the host's catalogue.
    TCatalogueMaintenance Maintenance() const;
    void DeleteSelectedFolders();
    // The user's pick among the folders that are gone (a mark per folder).
    std::vector<bool> PickFolders(const QStringList& Folders) const;

    TSettingsHost host_;
    TCoreSettings FSettings; // the working copy the bindings point into
    std::vector<TSettingBinding> bindings_;
    bool initialized_ = false;
};
