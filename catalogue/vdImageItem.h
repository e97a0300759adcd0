// TImageItem: one image file as the catalogue, the core and the grid see it: its catalogue
// keys, path, what is known of its content and file, the user's organisation of it, its
// thumbnail and the layout of its cell. Plain data with a few helpers; GUI thread, except that a
// worker fills the item it was handed until it reports it.
//
// Paths: FileName always holds the catalogue form of the file's path (CatalogueForm below):
// absolute, lexically normalised, case kept; a folder ends in "/".
//
// Categories: the item keeps the TagIDs of its categories, never pointers, so deleting or
// replacing categories cannot leave it dangling; the core resolves the IDs through its
// dictionary (TVireldo.TagByID). An unset list (std::nullopt) means "not loaded yet".
#pragma once
#include "TBitmap32.h"
#include "TColor32.h"
#include "TRect.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

using TDateTime = double; // days since 1899-12-30

// The catalogue form of a path: absolute (a relative path is taken from the current folder),
// lexically normalised ("." and ".." and doubled "/" resolved without following links), case
// kept, a trailing "/" kept when the input had one. An empty path stays empty.
[[nodiscard]] QString CatalogueForm(const QString& Path);
// The catalogue form of a folder: CatalogueForm with a trailing "/" added. Empty stays empty.
[[nodiscard]] QString CatalogueFolder(const QString& Folder);
// The folder part of a path up to and including its last "/" (empty when there is none).
[[nodiscard]] QString ExtractFolderPart(const QString& Path);
// The file-name part of a path after its last "/".
[[nodiscard]] QString ExtractNamePart(const QString& Path);
// Whether a file name's extension (lower-cased) fits the format code (0 never fits).
[[nodiscard]] bool ExtensionMatchesFormat(const QString& Name, uint8_t Format);

class TImageItem {
public:
    TImageItem() = default;
    ~TImageItem();
    TImageItem(const TImageItem&) = delete;
    TImageItem& operator=(const TImageItem&) = delete;

    int ImageID = 0;                           // key of the "Images" row; 0 while not catalogued
    int FolderID = 0;                          // key of the "Folders" row; 0 while not looked up
    QString FileName = QStringLiteral("path"); // full path in catalogue form
    QString Name = QStringLiteral("none");     // file name with extension, as on disk
    int Width = 0;                             // pixel size; 0 = not yet read
    int Height = 0;
    uint8_t Rating = 0;         // 0 none, 1..5
    uint8_t Color = 0;          // colour label: 0 none, 1..5
    bool Animated = false;      // an animated GIF
    bool HasCategories = false; // at least one category is assigned
    bool MatchesNameFilter = true;
    bool Tagged = false; // the user's tag (tag box of the cell)
    bool Highlighted = false;
    bool CategoriesNotLoaded = false; // Categories must be read again before shown
    bool NeedsThumb = false;          // read the thumbnail from the store when the cell is painted
    bool RemoveWhenDone = false;      // leaves the lists when the running scan ends
    bool ThumbModified = false;       // thumbnail made from the file and not yet stored
    bool RegenerateRequested = false;
    bool IsNew = false;           // new to the catalogue in this view; marked until focused
    bool OutOfView = false;       // a script's fetch: listed among all items, never shown by a filter
    TDateTime Created = 0;        // file creation time; 0 = not yet read
    TDateTime Modified = 0;       // file modification time; 0 = not yet read
    int64_t Size = 0;             // file size in bytes; 0 = not yet read
    bool ExtensionMatches = true; // the extension fits the detected format
    TRect RatingRect;             // hit zones in cell coordinates, written by the cell painter
    TRect ColorRect;
    TRect TagBoxRect;
    TRect CaptionRect;
    TRect ImageRect;
    int64_t Hash = 0;                           // dHash of the thumbnail; 0 = none
    int SortKey = 0;                            // line of the name in the custom order file; -1 = not listed
    uint8_t Format = 0;                         // image format code 0..7
    std::optional<std::vector<int>> Categories; // TagIDs; nullopt until first loaded
    int Column = 0;                             // grid position in the last layout
    int Row = 0;
    std::unique_ptr<TBitmap32> Thumbnail; // owned; null = none
    // The thumbnail as it is stored (JPEG), made off the GUI thread together with Hash, and the
    // bitmap it was made from; used by the save only while Thumbnail is still that bitmap.
    QByteArray ThumbJpeg;
    const TBitmap32* ThumbJpegOf = nullptr;
    // The mark of the save handed to the database writer for this thumbnail; 0 = none in flight.
    uint64_t SaveTicket = 0;
    TColor32 GroupColor = 0; // colour of the item's sort group; 0 = none
    int DisplayIndex = -1;   // position in the visible list
    bool FirstOfGroup = false;
    int GroupIndex = -1; // index of the sort group; -1 = none

    // A new item carrying the same file record (not catalogued, not tagged, not placed in the
    // grid); the thumbnail is copied (an empty bitmap when this one has none). Caller owns it.
    [[nodiscard]] std::unique_ptr<TImageItem> Clone() const;
    // Sets MatchesNameFilter to whether Text occurs in Name, ignoring case, and returns it.
    bool MatchNameFilter(const QString& Text);
    // The item's folder with its trailing "/"; empty when FileName is empty.
    void GetFolder(QString& Folder) const;
    [[nodiscard]] QString GetFolder() const;
    // The "ImagesInfo.Flags" byte: bit 0 animated, bit 1 extension does not match.
    [[nodiscard]] uint8_t GetDBFlags() const;
    // True when the item holds a thumbnail with pixels (an empty 0x0 bitmap counts as none).
    [[nodiscard]] bool HasThumbnail() const { return Thumbnail && !Thumbnail->Empty(); }
};

// True when Item is set and catalogued (ImageID not 0).
[[nodiscard]] inline bool IsItemInDatabase(const TImageItem* Item) { return Item && Item->ImageID != 0; }
