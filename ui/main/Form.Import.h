// TFImportXnView: the "Import from XnViewMP" dialog: the options of the import, the file picker
// for the other catalogue and a progress list. The import itself is the engine's command
// (TCatalogueCommands::ImportDatabase); it runs in one transaction on the GUI thread, so the
// progress list repaints itself without letting other events run meanwhile.
#pragma once
#include "vdCatalogueCommands.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;

struct TImportHost {
    // Runs the import into the program's catalogue, each progress text handed to Progress.
    std::function<TResult<TImportNotes>(const QString& FileName, const TImportOptions& Options,
                                        const TCatalogueCommands::TProgress& Progress)>
        Import;
    // True when the catalogue has at least one category (the import would replace them).
    std::function<bool()> HasCategories;
    // After every import that ran, before anything more is shown: the program brings its
    // category views (the import may have read the categories again, also when it then failed)
    // and, when Done, its view up to date.
    std::function<void(bool Done)> Imported;
};

class TFImportXnView : public QDialog {
public:
    explicit TFImportXnView(TImportHost Host, QWidget* Parent = nullptr);

    QGroupBox* GroupBox1 = nullptr; // "Options"
    QCheckBox* cbBackup = nullptr;
    QCheckBox* cbExistingOnly = nullptr;
    QCheckBox* cbPreferXnView = nullptr;
    QGroupBox* GroupBox2 = nullptr; // "What to import"
    QCheckBox* cbImportRatings = nullptr;
    QCheckBox* cbImportColors = nullptr;
    QCheckBox* cbImportCats = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* bImport = nullptr;
    QPushButton* bCancel = nullptr;

    // Where the file picker starts: XnViewMP's own catalogue of this user.
    static QString DefaultCatalogue();

    // Enables the options and Cancel; with ClearMemo (the show handler) also empties the list.
    void FormShow(bool ClearMemo);
    // One progress text of the import: a line in the list, painted at once.
    void OnDatabaseProgress(const QString& Text);
    void bImportClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void SetRunning(bool Running);
    TImportHost host_;
};
