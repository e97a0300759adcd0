// The shared file form of the bookmark and program lists: one INI section per entry, named after
// the entry, written whole and in list order through TIniFile (temp file and rename).
#pragma once
#include "vdError.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "TIniFile.h"

// The lines of one entry: "[Name]" and then "Key=Value" for each pair, in order. Line breaks in
// the name or a value become spaces; a value that reading would trim or unquote is quoted, so
// every value reads back as written.
QString ListFileSection(const QString& Name, const std::vector<std::pair<QString, QString>>& Values);

// Writes Text as the whole file FileName. On failure the old file stays; the error names the file
// with the system's reason as its cause.
[[nodiscard]] TStatus WriteListFile(const QString& FileName, const QString& Text);

// One entry of a list file as read: its section's name and its lines alone.
struct TListFileSection {
    QString Name;
    TIniFile Ini;
};

// Every section of the file in file order, also one whose name an earlier section has: two
// entries of one name (the managers allow it) stay two. A missing or unreadable file has none.
std::vector<TListFileSection> ReadListFileSections(const QString& FileName);
