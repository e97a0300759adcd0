/*
 * Puts paths into catalogue form and splits them into folder and name, checks a file name's
 * extension against a format code, and gives TImageItem its copy, name-filter and flags helpers.
 */
#include "vdImageItem.h"

#include <QDir>
#include <QLocale>

QString CatalogueForm(const QString& Path)
{
    if (Path.isEmpty())
        return {};
    // cleanPath drops a trailing "/", so whether the input had one is noted first and put back
    // afterwards: "a/../b/" becomes the current folder plus "/b/".
    const bool folder = Path.endsWith(QLatin1Char('/'));
    QString abs = QDir::isAbsolutePath(Path) ? Path : QDir::currentPath() + QLatin1Char('/') + Path;
    QString clean = QDir::cleanPath(abs);
    if (folder && !clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

QString CatalogueFolder(const QString& Folder)
{
    // The "/" is added even when the input had none, so "/x" becomes "/x/".
    if (Folder.isEmpty())
        return {};
    QString f = CatalogueForm(Folder);
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

QString ExtractFolderPart(const QString& Path)
{
    // "/a/b.jpg" gives "/a/"; a path without "/" gives an empty folder part and is its own name
    // part.
    const qsizetype i = Path.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : Path.left(i + 1);
}

QString ExtractNamePart(const QString& Path)
{
    const qsizetype i = Path.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? Path : Path.mid(i + 1);
}

bool ExtensionMatchesFormat(const QString& Name, uint8_t Format)
{
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    // The extension keeps its dot and is lower-cased; a name with no dot matches no format.
    const QString ext = dot < 0 ? QString() : Name.mid(dot).toLower();
    auto is = [&](const char* e) { return ext == QLatin1String(e); };
    switch (Format) {
    case 1:
        return is(".bmp");
    case 2:
        return is(".gif");
    case 3:
        return is(".iff");
    case 4:
        return is(".jpg") || is(".jpeg");
    case 5:
        return is(".png");
    case 6:
        return is(".tif") || is(".tiff");
    case 7:
        return is(".ico");
    default:
        return false;
    }
}

TImageItem::~TImageItem() = default;

std::unique_ptr<TImageItem> TImageItem::Clone() const
{
    // ImageID, Tagged, Highlighted, OutOfView, grid and group placement, ThumbJpeg and SaveTicket
    // are left at their defaults; unloaded Categories become an empty list.
    auto c = std::make_unique<TImageItem>();
    c->FolderID = FolderID;
    c->FileName = FileName;
    c->Name = Name;
    c->Width = Width;
    c->Height = Height;
    c->Rating = Rating;
    c->Color = Color;
    c->Animated = Animated;
    c->HasCategories = HasCategories;
    c->MatchesNameFilter = MatchesNameFilter;
    c->CategoriesNotLoaded = CategoriesNotLoaded;
    c->NeedsThumb = NeedsThumb;
    c->RemoveWhenDone = RemoveWhenDone;
    c->ThumbModified = ThumbModified;
    c->RegenerateRequested = RegenerateRequested;
    c->IsNew = IsNew;
    c->Created = Created;
    c->Modified = Modified;
    c->Size = Size;
    c->ExtensionMatches = ExtensionMatches;
    c->RatingRect = RatingRect;
    c->ColorRect = ColorRect;
    c->TagBoxRect = TagBoxRect;
    c->CaptionRect = CaptionRect;
    c->ImageRect = ImageRect;
    c->Hash = Hash;
    c->SortKey = SortKey;
    c->Format = Format;
    c->Categories = Categories ? *Categories : std::vector<int>();
    c->Thumbnail = Thumbnail ? std::make_unique<TBitmap32>(*Thumbnail) : std::make_unique<TBitmap32>();
    return c;
}

bool TImageItem::MatchNameFilter(const QString& Text)
{
    // Both sides are upper-cased with the default locale; an empty Text matches every name.
    const QLocale locale;
    MatchesNameFilter = locale.toUpper(Name).contains(locale.toUpper(Text));
    return MatchesNameFilter;
}

void TImageItem::GetFolder(QString& Folder) const { Folder = ExtractFolderPart(FileName); }

QString TImageItem::GetFolder() const { return ExtractFolderPart(FileName); }

// An animated item whose extension does not match gives 3.
uint8_t TImageItem::GetDBFlags() const { return uint8_t((Animated ? 1 : 0) | (ExtensionMatches ? 0 : 2)); }
