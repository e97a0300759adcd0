// TFMain: bookmarks and external programs: the two lists and their menus ("Bookmarks ", the quick
// "Copy to" and "Move to", "Open with..."), their managers, and starting a program on the focused
// file through the desktop seam (an argument list, never a shell).
#include "Form.Main.h"

#include "FileQueries.h"
#include "Form.Manage.Bookmarks.h"
#include "Form.Manage.ExtPrograms.h"
#include "IDesktop.h"
#include "Seams.h"
#include "vdBookmarks.h"
#include "vdExtPrograms.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

#include <QAction>
#include <QMenu>
#include <QStyle>

namespace {

// Items made from a list carry its index as their data; the designed items carry -1 (or nothing).
bool IsListItem(const QAction* A) { return A->data().isValid() && A->data().toInt() >= 0; }

void RemoveListItems(QMenu* Menu)
{
    for (QAction* A : Menu->actions())
        if (IsListItem(A)) {
            Menu->removeAction(A);
            // Its shortcut (held by the window too) ends now, not when the item is freed.
            A->setShortcut(QKeySequence());
            // The item may be the one whose click led here: it goes once that click is over.
            A->deleteLater();
        }
}

} // namespace

void TFMain::LoadLists()
{
    bookmarks_->OnChange = [this] { Guard([this] { RebuildBookmarkMenus(); }); };
    bookmarks_->LoadFromFile(dataDir_ + QStringLiteral("Bookmarks.ini"));
    extPrograms_->OnChange = [this] { Guard([this] { RebuildExtProgramsMenu(); }); };
    extPrograms_->LoadFromFile(dataDir_ + QStringLiteral("Programs.ini"));
}

void TFMain::SaveLists()
{
    SaveBookmarks();
    SaveExtPrograms();
}

void TFMain::SaveBookmarks()
{
    // Only a list that was loaded has a file to go back to.
    if (!bookmarks_->FileName.isEmpty())
        Report(bookmarks_->SaveToFile(), QStringLiteral("Bookmarks"));
}

void TFMain::SaveExtPrograms()
{
    if (!extPrograms_->FileName.isEmpty())
        Report(extPrograms_->SaveToFile(), QStringLiteral("External Programs"));
}

void TFMain::ConnectListActions()
{
    auto Connect = [this](QAction* A, const std::function<void()>& Handler) {
        A->setEnabled(true);
        connect(A, &QAction::triggered, this, [this, Handler] { Guard(Handler); });
    };
    Connect(tbAddBookmark, [this] { tbAddBookmarkClick(); });
    Connect(tbBookmarkEditor, [this] { tbBookmarkEditorClick(); });
    Connect(tbProgramsEditor, [this] { tbProgramsEditorClick(); });
    Connect(tbOpenWithExtDefault, [this] { OpenExtProgram(-1); });
    for (const char* Name : {"tbBookmarks", "tbQuickCopy", "tbQuickMove", "tbExtPrograms"})
        Menu(QLatin1String(Name))->setToolTipsVisible(true);
}

void TFMain::FillBookmarkMenu(QMenu* Menu, const std::function<void(int)>& OnClick, bool WithShortcuts)
{
    RemoveListItems(Menu);
    QAction* Before = Menu->actions().isEmpty() ? nullptr : Menu->actions().first();
    for (int I = 0; I < bookmarks_->Count(); ++I) {
        const TBookmark* B = bookmarks_->At(I);
        auto* A = new QAction(B->Name, Menu);
        A->setData(I);
        A->setToolTip(B->Path);
        A->setStatusTip(B->Path);
        A->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
        if (WithShortcuts && B->Shortcut != 0) {
            A->setShortcut(QKeySequence(B->Shortcut));
            // The window owns the shortcut while the menu is closed.
            addAction(A);
        }
        connect(A, &QAction::triggered, this, [this, OnClick, I] { Guard([&] { OnClick(I); }); });
        Menu->insertAction(Before, A);
    }
}

void TFMain::RebuildBookmarkMenus()
{
    FillBookmarkMenu(
        Menu(QStringLiteral("tbBookmarks")), [this](int I) { BookmarkItemClick(I); }, true);
    // The quick menus keep "Browse..." and its separator first.
    for (const char* Name : {"tbQuickCopy", "tbQuickMove"}) {
        QMenu* M = Menu(QLatin1String(Name));
        const bool Move = QLatin1String(Name) == QLatin1String("tbQuickMove");
        FillBookmarkMenu(M, [this, Move](int I) { Move ? QuickMoveItemClick(I) : QuickCopyItemClick(I); });
        for (int Twice = 0; Twice < 2; ++Twice) {
            QAction* Last = M->actions().last();
            M->removeAction(Last);
            M->insertAction(M->actions().first(), Last);
        }
    }
    if (Hooks.BookmarksChanged)
        Hooks.BookmarksChanged();
}

void TFMain::RebuildExtProgramsMenu()
{
    QMenu* M = Menu(QStringLiteral("tbExtPrograms"));
    RemoveListItems(M);
    // Between "Default program" with its separator and the second separator, in list order.
    QAction* Before = M->actions().value(2);
    for (int I = 0; I < extPrograms_->Count(); ++I) {
        const TExtProgram* P = extPrograms_->At(I);
        auto* A = new QAction(P->Name, M);
        A->setData(I);
        A->setToolTip(P->Path);
        A->setStatusTip(P->Path);
        A->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
        if (P->Shortcut != 0) {
            A->setShortcut(QKeySequence(P->Shortcut));
            addAction(A);
        }
        connect(A, &QAction::triggered, this, [this, I] { Guard([&] { OpenExtProgram(I); }); });
        M->insertAction(Before, A);
    }
}

void TFMain::BookmarkItemClick(int Index)
{
    const TBookmark* B = bookmarks_->At(Index);
    if (!B)
        return;
    if (IsShiftDown()) {
        // Deleted at once; the change event rebuilds the menus.
        bookmarks_->Delete(Index);
        SaveBookmarks();
        return;
    }
    if (BookmarkFolderUsable(*B))
        BrowseTo(QString(B->Path), false);
}

void TFMain::QuickCopyItemClick(int Index)
{
    if (const TBookmark* B = bookmarks_->At(Index); B && BookmarkFolderUsable(*B))
        MoveOrCopySelection(false, QString(B->Path));
}

void TFMain::QuickMoveItemClick(int Index)
{
    if (const TBookmark* B = bookmarks_->At(Index); B && BookmarkFolderUsable(*B))
        MoveOrCopySelection(true, QString(B->Path));
}

bool TFMain::BookmarkFolderUsable(const TBookmark& B)
{
    if (B.Path.isEmpty())
        ShowError(TError{
            QStringLiteral("The bookmark \"%1\" names no folder; set its path in \"Edit bookmarks\".").arg(B.Name),
            {},
            QStringLiteral("Bookmarks")});
    else if (!IsFolder(B.Path))
        ShowError(TError{QStringLiteral("The folder \"%1\" of the bookmark \"%2\" does not exist.").arg(B.Path, B.Name),
                         {},
                         QStringLiteral("Bookmarks")});
    else
        return true;
    return false;
}

void TFMain::tbAddBookmarkClick()
{
    if (!FCore)
        return;
    // A view of search results is no folder of its own: the focused image's folder stands for it.
    QString Path;
    const bool FolderView = !FCore->OpenFolder().MixedFolders() && FCore->OpenFolder().IsFolderView();
    if (FolderView)
        Path = FCore->OpenFolder().CurrentFolder();
    else if (FCore->Selection().Focused())
        Path = ExtractFolderPart(FCore->Selection().Focused()->FileName);
    if (Path.isEmpty()) {
        ShowError(TError{QStringLiteral("There is no folder to bookmark: the view shows search results and no image "
                                        "is focused."),
                         {},
                         QStringLiteral("Add Bookmark")});
        return;
    }
    if (!IsFolder(Path)) {
        ShowError(
            TError{QStringLiteral("The folder \"%1\" does not exist.").arg(Path), {}, QStringLiteral("Add Bookmark")});
        return;
    }
    auto B = std::make_unique<TBookmark>();
    B->Name = Path;
    B->Path = Path;
    bookmarks_->Add(std::move(B));
    SaveBookmarks();
}

void TFMain::tbBookmarkEditorClick()
{
    {
        TFBookmarks Dialog(*bookmarks_, this);
        Dialog.FormShow(FCore ? FCore->OpenFolder().CurrentFolder() : QString());
        RunModal(Dialog);
    }
    // The dialog had the change event; the window takes it back and shows the edits.
    bookmarks_->OnChange = [this] { Guard([this] { RebuildBookmarkMenus(); }); };
    RebuildBookmarkMenus();
    // The edits were made in place: the file follows now, so that a crash later loses none.
    SaveBookmarks();
}

void TFMain::tbProgramsEditorClick()
{
    {
        TFExtPrograms Dialog(*extPrograms_, this);
        Dialog.FormShow(FCore ? FCore->OpenFolder().CurrentFolder() : QString());
        RunModal(Dialog);
    }
    extPrograms_->OnChange = [this] { Guard([this] { RebuildExtProgramsMenu(); }); };
    RebuildExtProgramsMenu();
    SaveExtPrograms();
}

void TFMain::OpenExtProgram(int Tag)
{
    if (!FCore || !FCore->Selection().Focused() || Tag >= extPrograms_->Count())
        return;
    const QString File = FCore->Selection().Focused()->FileName;
    TStatus Opened;
    const TExtProgram* P = Tag >= 0 ? extPrograms_->At(Tag) : nullptr;
    if (!P || P->Path.isEmpty()) {
        if (!Desktop().OpenFile(File))
            Opened = TError{QStringLiteral("There is no program to open %1 with.").arg(File), {}, {}};
    } else {
        Opened = Desktop().StartProgram(P->Path, ExpandProgramArguments(P->Params, File), QString());
    }
    if (!Opened) {
        TError E = Opened.Error();
        E.Caption = QStringLiteral("Open With");
        ShowError(E);
    }
}
