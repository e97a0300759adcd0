// TCustomSortType: one per-folder custom order file ("fssort.ini" or ".XnViewSort"): the file
// names of a folder, one a line, in the order the user arranged them. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <span>

class TImageItem;

class TCustomSortType {
public:
    // The header line that starts every ".XnViewSort" file.
    static const QString XnViewHeader;

    // The lines of the file as last read or written (the header line, when present, is line 0).
    QStringList Names;
    // The file existed when last read, or has been written.
    bool Loaded = false;
    // Full path of the order file.
    QString FileName;

    // True when FileName is an XnView order file (its file name, not its folder, says so).
    bool IsXnView() const;

    // Reads the file into Names. Loaded := the file exists. False (Names untouched) when the file
    // is missing or cannot be read; ErrorString() then says why (empty for a missing file).
    [[nodiscard]] bool Load();

    // Writes the given order: the names in display order (an XnView file gets its header first).
    // Lines of the file on disk that name none of the given files (files not shown now) are kept,
    // each after the shown line it followed before. Nothing happens when folderId is 0 (a query
    // view has no folder to write into). Writes through a temp file and a rename; on failure the
    // old file and Names are left as they were and ErrorString() says why.
    [[nodiscard]] bool Save(int folderId, const QStringList& displayOrder);

    // A file was renamed (NewName non-empty) or moved away (NewName empty): every line equal to
    // OldName is replaced or removed (when no line is exactly OldName, lines that differ in the
    // case of ASCII letters count as equal). itemFolder is the renamed file's folder: the order
    // file of THAT folder (same file name as this one) is edited, and this object's Names only
    // when it is the same file. An XnView file ends with exactly one header line at the top.
    // True when nothing needed doing or the file was written.
    [[nodiscard]] bool RenameEntry(const QString& itemFolder, const QString& OldName, const QString& NewName);

    const QString& ErrorString() const { return error_; }

private:
    QString error_;
};

// Copies the line positions of the order file into every item's SortKey (the first line equal
// to the name, else the first equal ignoring case, else -1) and clears the items' group fields.
// Does nothing when the file is not Loaded. The caller empties its groups and raises its event.
void ApplyCustomOrder(const TCustomSortType& sortType, std::span<TImageItem* const> allItems);

// Splits text into lines ended by CR, LF or CR LF; a final line end adds no empty line.
QStringList SplitTextLines(const QString& text);
