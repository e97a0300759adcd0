// The category search as SQL: the node IDs of the search tree (also the bit numbers of its
// include and exclude sets), the file-name condition made from the search box's text, and the
// statement builder. Plain functions without state; the core adds its own (busy, current folder).
//
// No text ever enters the statement: the file-name pattern is bound as parameter ?1, and the
// numbers (category IDs, folder ID, ratings, colour labels) are written from integers.
#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Nodes of the category search tree; bit n of a filter set stands for node n.
enum TFilterNodeID : int {
    fnFlags = 2,    // parent of the two flags; its own bit is not used
    fnCategory = 3, // excluded: images without any category
    fnRating = 4,   // included: rated; excluded: unrated
    fnRating1 = 5,  // "Poor" .. fnRating1 + 4 "Excellent": ratings 1 to 5
    fnRating5 = 9,
    fnColor = 10,  // included: labelled; excluded: unlabelled
    fnColor1 = 11, // "Color 1" .. "Color 5": colour labels 1 to 5
    fnColor5 = 15,
    fnAnimated = 16,       // ImagesInfo.Flags bit 0
    fnWrongExtension = 17, // ImagesInfo.Flags bit 1
};

using TFilterSet = uint32_t;
[[nodiscard]] constexpr TFilterSet FilterBit(int Node) { return Node >= 0 && Node < 32 ? TFilterSet(1) << Node : 0; }
[[nodiscard]] constexpr bool HasFilterBit(TFilterSet Set, int Node) { return (Set & FilterBit(Node)) != 0; }

// The text the category search answers with while the core is busy.
inline constexpr const char* BusyWaitMessage = "Please wait until Vireldo is finished with the current operation.";

// How image file names are compared: not at all, with LIKE (ignoring ASCII case), or with REGEXP.
enum class TNameMatch : uint8_t { None, Like, Regexp };

struct TFilenameCondition {
    TNameMatch Match = TNameMatch::None;
    // Like: a LIKE pattern with "%" and "_" as wildcards and "\" escaping the next character
    // (so "\%", "\_" and "\\" stand for themselves). Regexp: a PCRE pattern.
    QString Pattern;
    // The condition as the user is shown it: LIKE "img_%" or REGEXP "^a" (escapes removed).
    [[nodiscard]] QString DisplayText() const;
};

// The file-name condition of the search box's text: empty text gives none; a leading "/" makes
// the rest a regular expression and a leading blank makes the rest a plain pattern; otherwise the
// text is a regular expression when it holds any of "/\[]^" and a plain pattern when not. In a
// plain pattern "*" stands for any run of characters and everything else for itself; a pattern
// without "*" matches anywhere in the name.
[[nodiscard]] TFilenameCondition MakeFilenameCondition(const QString& Text);

// A statement for a query view, with the text values bound to ?1, ?2 ... in order.
struct TCatalogueQuery {
    QString SQL;
    QStringList Params;
    [[nodiscard]] bool IsEmpty() const { return SQL.trimmed().isEmpty(); }
};

// The category search statement; rows are (FolderID, ImageID). Include: TagIDs an image must
// all carry; Exclude: TagIDs it must carry none of (duplicates count once). CurrentFolderID
// limits the search to one folder unless AllFolders. Lines end with "\r\n".
[[nodiscard]] TCatalogueQuery BuildTagFilterSQL(const std::vector<int>& Include, const std::vector<int>& Exclude,
                                                TFilterSet IncludeSet, TFilterSet ExcludeSet,
                                                const TFilenameCondition& FilenameCond, bool AllFolders,
                                                int CurrentFolderID);
