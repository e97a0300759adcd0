#include "EditorWiring.h"

#include "Form.Main.h"
#include "vdBookmarks.h"
#include "vdImageItem.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <iterator>

TEditorForm CreateEditor(TFMain& Main)
{
    TEditorForm F;
    TVireldo* Core = Main.Core();
    if (!Core)
        return F;
    F.Host = std::make_unique<TEditorCoreHost>(*Core);
    TEditorCoreHost* Host = F.Host.get();
    QPointer<TFEditor> E = new TFEditor(*Host);
    F.Editor = E;
    TFMain* M = &Main;
    Host->ProgramFolder = Main.ProgramDir();
    Host->OnDeleteSelection = [M, Core, E] {
        QAction* A = M->actFileDelete;
        if (!E || !A || !A->isEnabled())
            return;
        // The file the editor shows goes, alone: after Save As that is the saved file, not the
        // one still focused in the grid. One not (yet) in the view is not deleted at all.
        const QString Shown = CatalogueForm(E->FileName);
        const auto& Items = Core->VisibleItems;
        const auto It =
            std::find_if(Items.rbegin(), Items.rend(), [&](const TImageItem* I) { return I->FileName == Shown; });
        if (It == Items.rend())
            return;
        if (Core->Selection().Focused() != *It || Core->Selection().Items().size() != 1)
            Core->Selection().SelectIndex(int(std::distance(It, Items.rend())) - 1, true, false);
        A->trigger();
    };
    // The main window's bookmarks as they stand now (the file is written only at the close).
    Host->OnQuickSaveFolders = [M] {
        std::vector<TQuickSaveFolder> Out;
        for (const auto& Item : M->Bookmarks().Items)
            Out.push_back({Item->Name, Item->Path});
        return Out;
    };
    Host->OnEditorShown = [M, E, Core] {
        if (!E)
            return;
        TFMain::CopyWindowPlacement(M, E);
        M->SetEditorMode(true);
        // The preview is hidden behind the editor, which decodes the picture itself: a preview
        // decode still in hand is dropped, so that a picture the editor cannot open is not also
        // asked about by the hidden window, whenever its decode happens to end.
        Core->Preview().CancelLoad();
    };
    Host->OnEditorClosed = [M, Core] {
        M->SetEditorMode(false);
        // The preview shows the focused picture again (and asks about one it cannot read).
        if (Core->Initialized && !Core->ViewerMode)
            Core->PreviewLoad(true);
    };
    // While the editor is shown, a new focus puts only its thumbnail into the hidden preview.
    auto PreviousPreviewLoad = Core->Events().OnPreviewLoad;
    Core->Events().OnPreviewLoad = [PreviousPreviewLoad, Core, E](bool UseCache) {
        if (E && E->isVisible())
            Core->PreviewLoad(false);
        else if (PreviousPreviewLoad)
            PreviousPreviewLoad(UseCache);
        else
            Core->PreviewLoad(true);
    };

    Main.Hooks.EditorShown = [E] { return E && E->isVisible(); };
    Main.Hooks.OpenEditor = [Host, E] {
        const auto Item = Host->FocusedItem();
        if (!E || !Item)
            return;
        E->LoadItem(&*Item);
        E->ShowEditor();
    };
    // The editor follows the focus: the main window's selection handler runs first.
    auto Previous = Core->Events().OnSelectionChanged;
    Core->Events().OnSelectionChanged = [Previous, Core, Host, E, M] {
        if (Previous)
            Previous();
        if (!E || !E->isVisible() || Core->Busy())
            return;
        const auto Item = Host->FocusedItem();
        if (!Item) {
            // A deletion leaves nothing focused for a moment before the next image takes the
            // focus; the editor closes only when nothing is focused once that is done.
            QTimer::singleShot(0, E, [Core, E] {
                if (E && E->isVisible() && !Core->Selection().Focused())
                    E->LoadItem(nullptr);
            });
            return;
        }
        E->LoadItem(&*Item);
        if (E && E->isVisible())
            M->SetEditorMode(true);
    };
    // The editor works on the core: it goes first at shut-down.
    auto Release = Main.Hooks.ReleaseCore;
    Main.Hooks.ReleaseCore = [Release, E, M] {
        M->Hooks.EditorShown = nullptr;
        M->Hooks.OpenEditor = nullptr;
        delete E.data();
        if (Release)
            Release();
    };
    return F;
}
