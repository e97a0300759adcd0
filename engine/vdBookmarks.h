// TBookmarks: the user's named folders, kept in "Bookmarks.ini" in list order. Engine-side (no
// widgets): the main window builds its bookmark menus from it, the editor its quick-save menu and
// the move/copy dialog its favourites. GUI thread only.
#pragma once
#include "vdError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TBookmark {
public:
    QString Name = QStringLiteral("<Untitled>");
    // The folder, as the user or the program gave it.
    QString Path;
    // A Qt key combination (modifiers | key); 0 for none.
    int Shortcut = 0;
};

class TBookmarks {
public:
    // The file last loaded (and the default target of SaveToFile).
    QString FileName;
    // The bookmarks in the user's order.
    std::vector<std::unique_ptr<TBookmark>> Items;
    // Raised by Changed: after Add, Delete and LoadFromFile.
    std::function<void()> OnChange;

    int Count() const { return static_cast<int>(Items.size()); }
    // The bookmark at Index, nullptr outside the list.
    TBookmark* At(int Index) const;

    // Raises OnChange when it is set.
    void Changed();
    // Appends Bookmark and returns its index.
    int Add(std::unique_ptr<TBookmark> Bookmark);
    // -1 when Path is bookmarked already; else a bookmark named Path is added and its index returned.
    int AddPath(const QString& Path);
    // Index of the first bookmark of that folder (a trailing "/" does not count), -1 when none.
    int IndexOfPath(const QString& Path) const;
    // Removes the bookmark at Index; False outside the list.
    bool Delete(int Index);
    // Moves the bookmark at From to To (the manager's up and down); no OnChange. False when either
    // index is outside the list.
    bool Move(int From, int To);
    // Each bookmark's path (Paths) or name, in order, empty ones left out.
    QStringList GetNames(bool Paths) const;

    // Replaces the list with the file's sections, in file order: the name is the key "Name" when
    // it is there and not empty, else the section's name; entries without a path are dropped. A
    // missing file gives an empty list. Remembers FileName; raises OnChange once.
    void LoadFromFile(const QString& FileName);
    // Writes the whole list, three lines a bookmark ("[Name]", "Path=", "Shortcut="), to FileName,
    // or to the file last loaded when FileName is empty. Fails as WriteListFile fails, the old
    // file kept.
    [[nodiscard]] TStatus SaveToFile(const QString& FileName = QString()) const;
};
