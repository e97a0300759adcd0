/*
 * Adapts the bookmark list to the generic list-manager dialog. The constructor passes captions and
 * a false flag to TFListManager, then points the list's change event at a refill of the dialog;
 * the destructor clears that event again. The overrides give the base the entry count, pointers to
 * each entry's fields, and add, delete and move, all forwarded to TBookmarks.
 */
#include "Form.Manage.Bookmarks.h"

#include "IPrompter.h"
#include "Seams.h"
#include "vdBookmarks.h"

#include <QLineEdit>

TFBookmarks::TFBookmarks(TBookmarks& Bookmarks, QWidget* Parent)
    : TFListManager({QStringLiteral("Bookmarks Manager"), QStringLiteral("lbBookmarks"),
                     QStringLiteral("Bookmark Properties"), QStringLiteral("Path:"), QStringLiteral("New bookmark"),
                     QStringLiteral("Delete bookmark"), false},
                    Parent),
      bookmarks_(Bookmarks)
{
    bookmarks_.OnChange = [this] { RefreshList(); };
}

TFBookmarks::~TFBookmarks()
{
    // The change event must not outlive the dialog.
    bookmarks_.OnChange = nullptr;
}

void TFBookmarks::bPathClick()
{
    QString Folder;
    // Folder is used only when the picker returns true, so cancelling leaves the path field
    // unchanged.
    if (Prompter().SelectFolder(QStringLiteral("Browse for Folder"), ePath->text(), Folder))
        ePath->setText(Folder);
}

int TFBookmarks::EntryCount() const { return bookmarks_.Count(); }

TFListManager::TEntry TFBookmarks::Entry(int Index)
{
    TBookmark* B = bookmarks_.At(Index);
    // Null stands in the parameters slot because bookmarks carry no parameters.
    return {&B->Name, &B->Path, nullptr, &B->Shortcut};
}

int TFBookmarks::AddEntry()
{
    auto B = std::make_unique<TBookmark>();
    return bookmarks_.Add(std::move(B));
}

bool TFBookmarks::DeleteEntry(int Index) { return bookmarks_.Delete(Index); }

bool TFBookmarks::MoveEntry(int From, int To) { return bookmarks_.Move(From, To); }
