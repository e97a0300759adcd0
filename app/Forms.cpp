#include "Forms.h"
#include "DialogPlacement.h"
#include "FileNameCodec.h"

#include "IconList.h"
#include "vdVireldo.h"

#include <QAction>
#include <QFileInfo>
#include <QWidget>

#include <filesystem>
#include <system_error>

namespace {

// The select-items check list over the main window's core: the several-files delete, the
// settings dialog's orphaned records and the scripts confirm through it. It runs modally through
// the window's runner and forgets the images the core frees while it holds them.
std::unique_ptr<TFSelectItems> CreateSelectItems(TFMain& Main)
{
    auto D = std::make_unique<TFSelectItems>(*Main.Core());
    TFMain* M = &Main;
    // It has no parent (it outlives the window's core): placed by itself it would open in the
    // middle of the screen, away from the window it asks for.
    D->RunModal = [M](QDialog& Dialog) {
        PlaceOverWindow(Dialog, *M);
        return M->RunModal(Dialog);
    };
    D->Images = [](int Image) { return ListIcon(Image); };
    QPointer<TFSelectItems> P = D.get();
    Main.Hooks.SelectItems = [P](const std::vector<const TImageItem*>& Items, TFileOpKind Kind) {
        return P ? P->Execute(Items, Kind) : std::nullopt;
    };
    return D;
}

// After the script window took the core's notice of freed items, the check list takes it too.
void FollowFreedItems(TFMain& Main, TFSelectItems& Dialog)
{
    TVireldo* Core = Main.Core();
    QPointer<TFSelectItems> P = &Dialog;
    auto Previous = Core->Events().OnItemFreed;
    Core->Events().OnItemFreed = [Previous, P](const TImageItem* Item) {
        if (Previous)
            Previous(Item);
        if (P)
            P->ItemFreed(Item);
    };
}

// The viewer over the main window's core, connected both ways: the window opens it and hands it
// every key in viewer mode; the viewer runs the window's file commands.
QPointer<TFViewer> CreateViewer(TFMain& Main)
{
    QPointer<TFViewer> V = new TFViewer(*Main.Core(), &Main);
    TFMain* M = &Main;
    // The viewer's file commands are the main window's actions, so they follow the same rules
    // (an action that is disabled does nothing here either).
    auto RunAction = [M](QAction* TFMain::*Member) { (M->*Member)->trigger(); };
    V->Hooks.Rename = [RunAction] { RunAction(&TFMain::actFileRename); };
    V->Hooks.CopyTo = [RunAction] { RunAction(&TFMain::actFileCopy); };
    V->Hooks.MoveTo = [RunAction] { RunAction(&TFMain::actFileMove); };
    V->Hooks.Delete = [RunAction] { RunAction(&TFMain::actFileDelete); };
    V->Hooks.Explore = [RunAction] { RunAction(&TFMain::actFileExplore); };
    // C and M go to the grid's key map; F2 is the rename action's own key.
    V->Hooks.HandleThumbKey = [M, RunAction](int& Key, TShiftState Shift) {
        if (Key == Qt::Key_F2) {
            Key = 0;
            RunAction(&TFMain::actFileRename);
            return;
        }
        M->HandleThumbKey(Key, Shift);
    };
    Main.Hooks.OpenViewer = [V] {
        if (V)
            V->OpenViewer();
    };
    Main.Hooks.CloseViewer = [V] {
        if (V)
            V->CloseViewer();
    };
    Main.Hooks.ViewerShown = [V] { return V && V->isVisible(); };
    Main.Hooks.ViewerKeyDown = [V](int& Key, TShiftState Shift, bool Keypad) {
        if (V)
            V->FormKeyDown(Key, Shift, Keypad);
    };
    Main.Hooks.ViewerKeyUp = [V](int& Key, TShiftState Shift) {
        if (V)
            V->FormKeyUp(Key, Shift);
    };
    Main.Hooks.ReleaseCore = [V] { delete V.data(); };
    return V;
}

// The settings dialog over the main window's core; the window shows it modally.
std::unique_ptr<TFSettings> CreateSettings(TFMain& Main, TFSelectItems& Select)
{
    TSettingsHost Host = Main.SettingsHost();
    // The records of missing files and the folders that are gone are confirmed in the check
    // list, for deletion; the rows hold the user's ratings and categories, so Enter keeps them.
    QPointer<TFSelectItems> List = &Select;
    Host.SelectItems = [List](const std::vector<const TImageItem*>& Candidates) {
        std::optional<std::vector<const TImageItem*>> Picked;
        if (List)
            Picked = List->Execute(Candidates, TFileOpKind::Delete, TSelectDefault::Cancel);
        return Picked ? *Picked : std::vector<const TImageItem*>();
    };
    Host.SelectFolders = [List](const QStringList& Folders) {
        std::vector<bool> Picked(size_t(Folders.size()), false);
        if (!List || Folders.isEmpty())
            return Picked;
        List->Prepare(QStringLiteral("Select Folders To Delete"), TFileOpKind::Delete, TSelectDefault::Cancel);
        for (const QString& Folder : Folders)
            List->AddText(Folder, QStringLiteral("Not found: deleted, or on a disk that is not plugged in.\nIts "
                                                 "images' ratings, colors and categories go with it."));
        if (List->ShowModal())
            Picked = List->CheckedList();
        return Picked;
    };
    auto S = std::make_unique<TFSettings>(std::move(Host));
    TFSettings* P = S.get();
    TFMain* M = &Main;
    Main.Hooks.ShowSettings = [M, P] {
        P->FormShow();
        PlaceOverWindow(*P, *M);
        M->RunModal(*P);
    };
    return S;
}

// The reverse search's progress window; the window hands it the focused file.
std::unique_ptr<TFHTTP> CreateHTTP(TFMain& Main)
{
    auto H = std::make_unique<TFHTTP>();
    TFHTTP* P = H.get();
    P->Over = &Main;
    Main.Hooks.SearchImageOnline = [P](const QString& FileName) { P->SearchImageOnline(FileName); };
    return H;
}

} // namespace

TForms::~TForms()
{
    // The main window outlives the forms below; its hooks must not reach them once they are gone.
    if (FMain) {
        FMain->Hooks.ShowSettings = nullptr;
        FMain->Hooks.SearchImageOnline = nullptr;
        FMain->Hooks.SelectItems = nullptr;
    }
    FHTTP.reset();
    FSelectItems.reset();
    delete FEditor.Editor.data();
    FEditor.Host.reset();
    FSettings.reset();
    FMain.reset();
}

TForms CreateForms(const TFMainStart& Start)
{
    TForms F;
    F.FMain = std::make_unique<TFMain>(Start);
    // A main window whose start failed ends the program; no other form is made.
    if (F.FMain->StartFailed())
        return F;
    F.FViewer = CreateViewer(*F.FMain);
    F.FSelectItems = CreateSelectItems(*F.FMain);
    F.FSettings = CreateSettings(*F.FMain, *F.FSelectItems);
    F.FEditor = CreateEditor(*F.FMain);
    F.FScript = CreateScripts(*F.FMain, *F.FSelectItems);
    FollowFreedItems(*F.FMain, *F.FSelectItems);
    F.FHTTP = CreateHTTP(*F.FMain);
    F.FMain->HooksChanged();
    return F;
}

QString ProgramFolder()
{
    std::error_code Ec;
    const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Ec);
    QString Dir = Ec ? QString() : DecodeFileName(Exe.parent_path().c_str());
    if (Dir.isEmpty())
        Dir = QFileInfo(QStringLiteral(".")).absoluteFilePath();
    if (!Dir.endsWith(QLatin1Char('/')))
        Dir += QLatin1Char('/');
    return Dir;
}
