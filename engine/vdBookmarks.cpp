/*
 * Keeps an ordered list of owned bookmarks together with the file it was read from. Add, AddPath
 * and Delete change the list and then raise OnChange through Changed; Move reorders the list
 * without raising it. IndexOfPath compares folders with trailing slashes stripped, and AddPath
 * relies on it to refuse duplicates. LoadFromFile replaces the whole list from the list file's
 * sections, and SaveToFile writes the list back, by default to the file last loaded.
 */
#include "vdBookmarks.h"

#include "TIniFile.h"
#include "vdListFile.h"
#include "vdShortCut.h"

namespace {

// Strips every trailing "/" but keeps a lone root: "/a/b//" gives "/a/b", "//" gives "/", and "/"
// stays "/".
QString WithoutTrailingSlash(QString P)
{
    while (P.size() > 1 && P.endsWith(u'/'))
        P.chop(1);
    return P;
}

} // namespace

TBookmark* TBookmarks::At(int Index) const
{
    // The bounds test runs before the cast, so a negative Index never reaches the vector.
    return Index >= 0 && Index < Count() ? Items[static_cast<size_t>(Index)].get() : nullptr;
}

void TBookmarks::Changed()
{
    if (OnChange)
        OnChange();
}

int TBookmarks::Add(std::unique_ptr<TBookmark> Bookmark)
{
    Items.push_back(std::move(Bookmark));
    Changed();
    // The new bookmark is always last, so its index is Count() - 1.
    return Count() - 1;
}

int TBookmarks::AddPath(const QString& Path)
{
    // The duplicate test ignores trailing slashes: "/a/" is refused when "/a" is already
    // bookmarked.
    if (IndexOfPath(Path) >= 0)
        return -1;
    auto B = std::make_unique<TBookmark>();
    B->Name = Path;
    B->Path = Path;
    return Add(std::move(B));
}

int TBookmarks::IndexOfPath(const QString& Path) const
{
    // Paths are case-sensitive here: two spellings are two folders.
    const QString P = WithoutTrailingSlash(Path);
    for (int I = 0; I < Count(); ++I)
        if (WithoutTrailingSlash(Items[static_cast<size_t>(I)]->Path) == P)
            return I;
    return -1;
}

bool TBookmarks::Delete(int Index)
{
    if (!At(Index))
        return false;
    Items.erase(Items.begin() + Index);
    Changed();
    return true;
}

bool TBookmarks::Move(int From, int To)
{
    if (!At(From) || !At(To))
        return false;
    // Erasing From first shifts the later items down, and the insert then puts the bookmark at To
    // of the final list: From 0, To 2 in [A,B,C] gives [B,C], then [B,C,A].
    auto B = std::move(Items[static_cast<size_t>(From)]);
    Items.erase(Items.begin() + From);
    Items.insert(Items.begin() + To, std::move(B));
    return true;
}

QStringList TBookmarks::GetNames(bool Paths) const
{
    QStringList Out;
    for (const auto& B : Items) {
        const QString& S = Paths ? B->Path : B->Name;
        if (!S.isEmpty())
            Out << S;
    }
    return Out;
}

void TBookmarks::LoadFromFile(const QString& AFileName)
{
    FileName = AFileName;
    Items.clear();
    for (const auto& [Section, Ini] : ReadListFileSections(AFileName)) {
        auto B = std::make_unique<TBookmark>();
        const QString Name = Ini.ReadString(Section, QStringLiteral("Name"), QString());
        // An empty or missing "Name" key falls back to the section's name.
        B->Name = Name.isEmpty() ? Section : Name;
        B->Path = Ini.ReadString(Section, QStringLiteral("Path"), QString());
        B->Shortcut = TextToShortCut(Ini.ReadString(Section, QStringLiteral("Shortcut"), QString()));
        // Sections without a path are dropped, so every loaded bookmark has a path.
        if (!B->Path.isEmpty())
            Items.push_back(std::move(B));
    }
    Changed();
}

TStatus TBookmarks::SaveToFile(const QString& AFileName) const
{
    QString Text;
    for (const auto& B : Items)
        Text += ListFileSection(
            B->Name, {{QStringLiteral("Path"), B->Path}, {QStringLiteral("Shortcut"), ShortCutToText(B->Shortcut)}});
    // An empty AFileName writes to FileName, the file last loaded.
    return WriteListFile(AFileName.isEmpty() ? FileName : AFileName, Text);
}
