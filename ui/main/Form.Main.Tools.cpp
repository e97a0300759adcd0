// TFMain: the tools that open their own windows: the settings dialog (its host over the core),
// the XnViewMP import, the reverse image search and saving the view's new thumbnails.
#include "Form.Main.h"
#include "vdMaintenance.h"
#include "vdCatalogueCommands.h"

#include "Form.Import.h"
#include "Form.Settings.h"
#include "IPrompter.h"
#include "Seams.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "vdOrganiser.h"

#include <QAction>
#include <QDialog>

int TFMain::RunModal(QDialog& Dialog)
{
    // The program is closing: no dialog opens any more, the action stops as after Cancel.
    if (Prompter().Abandoned())
        return QDialog::Rejected;
    // The viewer stays on top of the other windows: a dialog it asks for would open behind it,
    // out of sight, and leave the user before a screen that takes no input.
    if (Hooks.ViewerShown && Hooks.ViewerShown())
        Dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (Hooks.RunModal)
        return Hooks.RunModal(Dialog);
    return Dialog.exec();
}

void TFMain::HooksChanged()
{
    const bool Ready = FCore && FCore->Initialized;
    actSettings->setEnabled(Ready && bool(Hooks.ShowSettings));
    EnableSelectionActions(Ready ? int(FCore->Selection().Items().size()) : 0,
                           Ready && FCore->Selection().Focused());
}

void TFMain::actSettingsExecute()
{
    if (Hooks.ShowSettings)
        Hooks.ShowSettings();
}

TSettingsHost TFMain::SettingsHost()
{
    TSettingsHost H;
    H.Read = [this] { return FCore ? FCore->CoreSettings() : TCoreSettings(); };
    H.Apply = [this](const TCoreSettings& S) { ApplySettings(S); };
    H.Maintenance = [this] { return FCore ? FCore->Maintenance() : TCatalogueMaintenance(nullptr); };
    H.ClearView = [this] {
        if (FCore && FCore->Initialized)
            FCore->Clear();
    };
    H.Backup = [this] { actBackupDB->trigger(); };
    return H;
}

void TFMain::ApplySettings(const TCoreSettings& Settings)
{
    if (!FCore || !FCore->Initialized)
        return;
    FCore->ApplySettings(Settings);
    StartupViewType = FCore->Viewer.StartupViewType;
}

void TFMain::ImportXnViewClick()
{
    if (!FCore || !FCore->Initialized || FCore->Busy())
        return;
    TImportHost H;
    H.Import = [this](const QString& FileName, const TImportOptions& Options,
                      const TCatalogueCommands::TProgress& Progress) -> TResult<TImportNotes> {
        // A core gone meanwhile is no catalogue: the command says so.
        TCatalogueCommands Commands = FCore ? TCatalogueCommands(*FCore) : TCatalogueCommands(nullptr);
        return Commands.ImportDatabase(FileName, Options, Progress);
    };
    H.HasCategories = [this] { return FCore && !FCore->Tags().empty(); };
    H.Imported = [this](bool Done) {
        if (!FCore)
            return;
        // The import may have replaced the categories: the trees let go of the old ones now
        // (they would show freed categories), and the counts are those of the new ones.
        const TStatus Counted = FCore->Organiser().CountCategoryUsage();
        InitCategoryTrees();
        if (!Counted.Ok()) {
            TError E = Counted.Error();
            if (E.Caption.isEmpty())
                E.Caption = QStringLiteral("Categories");
            ShowError(E);
        }
        if (!Done)
            return;
        // Ratings, colour labels and categories changed under the view's items: read them again.
        const QString Folder = FCore->OpenFolder().CurrentFolder();
        if (!Folder.isEmpty())
            BrowseTo(Folder, true);
        else
            FCore->Clear();
    };
    TFImportXnView Dialog(std::move(H), this);
    RunModal(Dialog);
}

void TFMain::actReverseImageSearchExecute()
{
    if (FCore && FCore->Selection().Focused() && Hooks.SearchImageOnline)
        Hooks.SearchImageOnline(FCore->Selection().Focused()->FileName);
}

void TFMain::actSaveThumbnailsExecute()
{
    if (!FCore || !FCore->Initialized || !TCatalogueCommands(*FCore).Available() || FCore->Busy())
        return;
    Report(TCatalogueCommands(*FCore).SaveAllThumbnails(false), QStringLiteral("Save thumbnails"));
}

void TFMain::ConnectToolActions()
{
    auto Connect = [this](QAction* A, const std::function<void()>& Handler) {
        connect(A, &QAction::triggered, this, [this, Handler] { Guard(Handler); });
    };
    Connect(actSettings, [this] { actSettingsExecute(); });
    Connect(actReverseImageSearch, [this] { actReverseImageSearchExecute(); });
    const bool Ready = FCore && FCore->Initialized;
    QAction* Save = actSaveThumbnails;
    Save->setEnabled(Ready);
    Connect(Save, [this] { actSaveThumbnailsExecute(); });
    QAction* Import = XnViewMPDatabase1;
    Import->setEnabled(Ready);
    Connect(Import, [this] { ImportXnViewClick(); });
    HooksChanged();
}
