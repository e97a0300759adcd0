#include "ScriptWiring.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QTimer>

#include "Form.Main.h"
#include "Form.ScriptHandler.h"
#include "Form.SelectItems.h"
#include "ScriptsMenu.h"
#include "Seams.h"
#include "vdFileOps.h"
#include "vdImageQuery.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

namespace {

// A close of the main window while a script runs: the script is stopped first and the window
// closes once the run has ended, so the core is never freed under a running script.
class TCloseWhileRunning : public QObject {
public:
    TCloseWhileRunning(TFMain& Main, TFScript& Script)
        : QObject(&Main), FMain(&Main), MainObject(&Main), FScript(&Script)
    {}
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // The type is tested first and the window compared as a plain QObject: while the window
        // is being destroyed it still sends events, and it is no longer a TFMain to cast to.
        if (Event->type() == QEvent::Close && Watched == MainObject && FScript && FScript->Running()) {
            FScript->Stop();
            Event->ignore();
            QPointer<TFMain> M = FMain;
            QPointer<TFScript> S = FScript;
            std::shared_ptr<QTimer> Retry = std::make_shared<QTimer>();
            Retry->setInterval(10);
            QObject::connect(Retry.get(), &QTimer::timeout, this, [M, S, Retry] {
                if (S && S->Running())
                    return;
                Retry->stop();
                if (M)
                    M->close();
            });
            Retry->start();
            return true;
        }
        return false;
    }

private:
    QPointer<TFMain> FMain;
    QObject* MainObject;
    QPointer<TFScript> FScript;
};

QString Squeeze(QString S)
{
    S.remove(QLatin1Char(' '));
    S.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    S.remove(QLatin1Char('&'));
    S.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return S.toLower();
}

} // namespace

TScriptForm CreateScripts(TFMain& Main, TFSelectItems& Select)
{
    TScriptForm F;
    TVireldo* Core = Main.Core();
    if (!Core)
        return F;
    auto* S = new TFScript(Main.UserDataDir() + QStringLiteral("scripts/"), *Core, &Main);
    F.Script = S;
    TScriptServices& Sv = S->Services;
    TFMain* M = &Main;
    Sv.Prompter = &S->DialogPrompter();
    Sv.NotifyChanged = [Core] {
        Core->Grid().Redraw();
        if (Core->Events().OnSelectionChanged)
            Core->Events().OnSelectionChanged();
        if (Core->Events().OnListChanged)
            Core->Events().OnListChanged();
    };
    Sv.Execute = [M](const QString& Cmd) {
        const QString Want = Squeeze(Cmd);
        if (Want.isEmpty())
            return;
        // The window's own actions (named "act..."; their menu and toolbar stand-ins are not).
        for (QAction* A : M->findChildren<QAction*>()) {
            if (!A->objectName().startsWith(QLatin1String("act")) || A->objectName().contains(QLatin1Char('_')))
                continue;
            if (A->isEnabled() && Squeeze(A->text()) == Want)
                A->trigger();
        }
    };
    Sv.BrowseTo = [M](const QString& Path) { M->BrowseTo(Path, false); };
    Sv.BuildImageQuery = [](const QString& Tail) { return BuildImageQuery(Tail); };
    // The check list: an entry whose image the view still holds shows its thumbnail and follows
    // the grid; the marks are handed back whichever way the list closes.
    QPointer<TFSelectItems> Dialog = &Select;
    Sv.SelectItems = [Dialog, Core](const QString& Title, int Kind, const std::vector<TScriptSelectEntry>& Entries,
                                    std::vector<bool>& Checked) {
        if (!Dialog)
            return false;
        Dialog->Prepare(Title, FileOpKindFromCode(Kind));
        for (const TScriptSelectEntry& E : Entries) {
            // By ID, or by path for an image that is not catalogued.
            const TImageItem* Item = nullptr;
            if (E.ImageID != 0 || !E.FileName.isEmpty())
                for (const TImageItem* I : Core->AllItems())
                    if (E.ImageID != 0 ? I->ImageID == E.ImageID : I->FileName == E.FileName) {
                        Item = I;
                        break;
                    }
            Dialog->AddEntry(E.Text, E.Detail, Item);
        }
        const bool Ok = Dialog->ShowModal();
        Checked = Dialog->CheckedList();
        return Ok;
    };
    Sv.IsEditing = [M] { return M->Hooks.EditorShown && M->Hooks.EditorShown(); };
    Sv.OpenViewer = [M] { M->OpenFocusedInViewer(); };
    Sv.SelectAll = [M] {
        if (QAction* A = M->actSelectAll; A && A->isEnabled())
            A->trigger();
    };
    // A deleted or copied image changes the categories' usage counts: counted again once, after
    // the script's run (a script may work through thousands of files).
    auto RecountQueued = std::make_shared<bool>(false);
    Sv.FileOp = [Core, M, RecountQueued](const TImageItem& Item, int Kind, const QString& Target) {
        if ((Kind == TScriptApi::qkDelete || Kind == TScriptApi::qkCopy) && !*RecountQueued) {
            *RecountQueued = true;
            QTimer::singleShot(0, M, [M, RecountQueued] {
                *RecountQueued = false;
                M->RecountCategoryUsage();
            });
        }
        TFileOps Ops(*Core, Prompter());
        auto Shown = [](const TStatus& Done) {
            if (!Done)
                ShowError(Done.Error());
            return Done.Ok();
        };
        switch (Kind) {
        case TScriptApi::qkMove:
            return Shown(Ops.MoveItem(Item, Target));
        case TScriptApi::qkCopy:
            return Shown(Ops.CopyItem(Item, Target, true, false));
        case TScriptApi::qkRename:
            return Shown(Ops.RenameItem(Item, Target));
        case TScriptApi::qkDelete:
            return Shown(Ops.DeleteItem(Item, true));
        default:
            return false;
        }
    };
    // The core says when it frees an item; the script's current image never outlives it.
    QPointer<TFScript> Guarded = S;
    Core->Events().OnItemFreed = [Guarded](const TImageItem* Item) {
        if (Guarded)
            Guarded->Api().ItemFreed(Item);
    };
    auto Release = Main.Hooks.ReleaseCore;
    Main.Hooks.ReleaseCore = [Release, Guarded, Core] {
        if (Release)
            Release();
        Core->Events().OnItemFreed = nullptr;
        delete Guarded.data();
    };
    Main.installEventFilter(new TCloseWhileRunning(Main, *S));

    if (QMenu* Menu = Main.Menu(QStringLiteral("tbScripts"))) {
        auto* SM = new TScriptsMenu(*S, *Menu, Main.tbScriptsFlatView, Main.tbScriptsRefresh, Main);
        SM->OpenFolder = [](const QString& Folder) { TFMain::OpenInExplorer(Folder); };
        F.Menu = SM;
        // The stored "Flat list" mark is restored by now and decides the view.
        SM->Rebuild();
    }
    return F;
}
