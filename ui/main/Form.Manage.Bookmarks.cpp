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
      FBookmarks(Bookmarks)
{
    FBookmarks.OnChange = [this] { RefreshList(); };
}

TFBookmarks::~TFBookmarks()
{
    // The change event must not outlive the dialog.
    FBookmarks.OnChange = nullptr;
}

void TFBookmarks::bPathClick()
{
    QString Folder;
    if (Prompter().SelectFolder(QStringLiteral("Browse for Folder"), ePath->text(), Folder))
        ePath->setText(Folder);
}

int TFBookmarks::EntryCount() const { return FBookmarks.Count(); }

TFListManager::TEntry TFBookmarks::Entry(int Index)
{
    TBookmark* B = FBookmarks.At(Index);
    return {&B->Name, &B->Path, nullptr, &B->Shortcut};
}

int TFBookmarks::AddEntry()
{
    auto B = std::make_unique<TBookmark>();
    return FBookmarks.Add(std::move(B));
}

bool TFBookmarks::DeleteEntry(int Index) { return FBookmarks.Delete(Index); }

bool TFBookmarks::MoveEntry(int From, int To) { return FBookmarks.Move(From, To); }
