// The category search as SQL.
#include "vdCategorySearch.h"

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Characters that make the search text a regular expression.
const QString RegexpMarks = QStringLiteral("/\\[]^");

// Keeps the first occurrence of each ID in its order. The HAVING count below relies on this:
// Include {7,12,7} becomes {7,12}, so an image needs two matching rows, not three.
std::vector<int> Unique(const std::vector<int>& IDs)
{
    std::vector<int> out;
    out.reserve(IDs.size());
    for (int id : IDs)
        if (std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    return out;
}

// "(7,12)"; empty for no IDs.
QString BuildTagIDList(const std::vector<int>& IDs)
{
    // Callers only reach this with a non-empty list, so the empty result never lands in a
    // statement.
    if (IDs.empty())
        return {};
    QString out = QStringLiteral("(");
    for (size_t i = 0; i < IDs.size(); ++i) {
        if (i > 0)
            out += u',';
        out += QString::number(IDs[i]);
    }
    return out + u')';
}

// The values 1.. of the nodes First..Last present in Set: "IN (4,5)" for the include set,
// "NOT IN (2)" for the exclude set; empty when none is present.
QString BuildValueList(TFilterSet Set, int First, int Last, bool Include)
{
    // The value written is the node's place in the range. With First = fnRating1 (5) and nodes 5
    // and 7 set, the list is "1,3", giving "IN (1,3)" or "NOT IN (1,3)".
    QString numbers;
    for (int node = First; node <= Last; ++node) {
        if (!HasFilterBit(Set, node))
            continue;
        if (!numbers.isEmpty())
            numbers += u',';
        numbers += QString::number(node - First + 1);
    }
    if (numbers.isEmpty())
        return {};
    return (Include ? QStringLiteral("IN (") : QStringLiteral("NOT IN (")) + numbers + u')';
}

// Appends conditions: the first one of a statement opens the WHERE clause.
class TConditionWriter {
public:
    // MarkWritten is for a statement whose WHERE was typed straight into the SQL, so the next Add
    // continues with AND.
    explicit TConditionWriter(QString& Sql) : sql_(Sql) {}
    void MarkWritten() { written_ = true; }
    void Add(const QString& Condition)
    {
        sql_ += CRLF + (written_ ? QStringLiteral("AND\t\t\t") : QStringLiteral("WHERE\t\t")) + Condition;
        written_ = true;
    }

private:
    QString& sql_;
    bool written_ = false;
};

// "%a\_b%" -> "%a_b%".
QString Unescape(const QString& LikePattern)
{
    // A backslash is dropped and the character after it is kept as is. A lone backslash at the
    // very end is kept.
    QString out;
    out.reserve(LikePattern.size());
    for (qsizetype i = 0; i < LikePattern.size(); ++i) {
        if (LikePattern[i] == u'\\' && i + 1 < LikePattern.size())
            ++i;
        out += LikePattern[i];
    }
    return out;
}

// "%", "_" and "\" are escaped so that, under ESCAPE '\', they match themselves. For example
// "img_1" becomes "%img\_1%", while "a*" becomes "a%" and only matches names that start with "a".
TFilenameCondition PlainPattern(const QString& Text)
{
    QString pattern;
    pattern.reserve(Text.size() + 2);
    bool star = false;
    for (const QChar ch : Text) {
        if (ch == u'*') {
            pattern += u'%';
            star = true;
        } else {
            if (ch == u'%' || ch == u'_' || ch == u'\\')
                pattern += u'\\';
            pattern += ch;
        }
    }
    if (!star)
        pattern = u'%' + pattern + u'%';
    return {TNameMatch::Like, pattern};
}

} // namespace

QString TFilenameCondition::DisplayText() const
{
    switch (Match) {
    case TNameMatch::Like:
        return QStringLiteral("LIKE \"%1\"").arg(Unescape(Pattern));
    case TNameMatch::Regexp:
        return QStringLiteral("REGEXP \"%1\"").arg(Pattern);
    case TNameMatch::None:
        break;
    }
    return {};
}

// The leading "/" and blank are tested before the regex marks. So " a[1]" still gives LIKE
// "%a[1]%", and "/abc" gives REGEXP "abc".
TFilenameCondition MakeFilenameCondition(const QString& Text)
{
    if (Text.isEmpty())
        return {};
    if (Text.startsWith(u'/'))
        return {TNameMatch::Regexp, Text.mid(1)};
    if (Text.startsWith(u' '))
        return PlainPattern(Text.mid(1));
    if (std::any_of(Text.begin(), Text.end(), [](QChar c) { return RegexpMarks.contains(c); }))
        return {TNameMatch::Regexp, Text};
    return PlainPattern(Text);
}

TCatalogueQuery BuildTagFilterSQL(const std::vector<int>& IncludeList, const std::vector<int>& ExcludeList,
                                  TFilterSet IncludeSet, TFilterSet ExcludeSet, const TFilenameCondition& FilenameCond,
                                  bool AllFolders, int CurrentFolderID)
{
    TCatalogueQuery query;
    QString& sql = query.SQL;
    const std::vector<int> include = Unique(IncludeList);
    const std::vector<int> exclude = Unique(ExcludeList);

    // GROUP BY below collapses the several TagsTree rows of one image. The HAVING count is taken
    // per image.
    sql = QStringLiteral("SELECT\r\nDISTINCT\tImages.FolderID, Images.ImageID\r\nFROM\t\tFolders\r\n"
                         "JOIN\t\tImages\t\t\tUSING (FolderID)\r\n");
    TConditionWriter where(sql);

    // The two flags: each is included, excluded or neither.
    int included = 0, excluded = 0;
    if (IncludeSet != 0 || ExcludeSet != 0) {
        const int nodes[2] = {fnAnimated, fnWrongExtension};
        for (int position = 0; position < 2; ++position) {
            if (HasFilterBit(IncludeSet, nodes[position]))
                included |= 1 << position;
            else if (HasFilterBit(ExcludeSet, nodes[position]))
                excluded |= 1 << position;
        }
    }
    // ImagesInfo is joined only when a flag condition will refer to it.
    if (included != 0 || excluded != 0)
        sql += QStringLiteral("JOIN\t\tImagesInfo\t\tUSING (ImageID)\r\n");

    // Categories. Without any category the two lists do not count (nor does the HAVING below).
    const bool uncategorized = HasFilterBit(ExcludeSet, fnCategory);
    size_t mustCarry = 0;
    // LEFT JOIN plus IS NULL keeps only images with no TagsTree row. The include and exclude lists
    // are ignored here and mustCarry stays 0.
    if (uncategorized) {
        sql += QStringLiteral("LEFT JOIN \t TagsTree \t\tUSING (ImageID)\r\nWHERE\t\tTagsTree.ImageID IS NULL\r\n");
        where.MarkWritten();
    } else if (!include.empty() || !exclude.empty()) {
        // A plain JOIN is needed when TagIDs must be carried. With only exclusions, LEFT JOIN
        // keeps the images that have no category at all.
        sql += (HasFilterBit(IncludeSet, fnCategory) || !include.empty()) ? QStringLiteral("JOIN\t\t")
                                                                          : QStringLiteral("LEFT JOIN\t");
        sql += QStringLiteral("TagsTree \t\tUSING (ImageID)\r\n");
        if (!include.empty())
            where.Add(QStringLiteral("TagsTree.TagID IN ") + BuildTagIDList(include));
        if (!exclude.empty())
            where.Add(QStringLiteral("Images.ImageID NOT IN (\r\n\t\t\t\tSELECT\t\tTagsTree.ImageID\r\n"
                                     "\t\t\t\tFROM\t\tTagsTree\r\n\t\t\t\tWHERE\t\tTagsTree.TagID IN ") +
                      BuildTagIDList(exclude) + CRLF + QStringLiteral("\t\t\t)"));
        // With the JOIN filtered to the include list, each image has one row per included TagID it
        // carries. HAVING COUNT(*) = 2 for {7,12} drops an image that carries only 7.
        mustCarry = include.size();
    }

    // The file-name text is only ever bound as ?1, never spliced into the SQL.
    switch (FilenameCond.Match) {
    case TNameMatch::Like:
        where.Add(QStringLiteral("Images.Filename LIKE ?1 ESCAPE '\\'"));
        query.Params << FilenameCond.Pattern;
        break;
    case TNameMatch::Regexp:
        where.Add(QStringLiteral("Images.Filename REGEXP ?1"));
        query.Params << FilenameCond.Pattern;
        break;
    case TNameMatch::None:
        break;
    }

    if (included != 0)
        where.Add(QStringLiteral("(ImagesInfo.Flags & %1) = %1").arg(included));
    if (excluded != 0)
        where.Add(QStringLiteral("(ImagesInfo.Flags & %1) = 0").arg(excluded));

    // The folder ID is written from an integer, like the other numbers.
    if (!AllFolders)
        where.Add(QStringLiteral("Images.FolderID=") + QString::number(CurrentFolderID));

    // The broad node wins over the single values. If fnRating is set, "Rating > 0" is written and
    // the individual ratings are not listed. Ratings 1 and 5 alone give "Images.Rating IN (1,5)".
    if (IncludeSet != 0) {
        if (HasFilterBit(IncludeSet, fnRating))
            where.Add(QStringLiteral("Images.Rating > 0"));
        else if (const QString list = BuildValueList(IncludeSet, fnRating1, fnRating5, true); !list.isEmpty())
            where.Add(QStringLiteral("Images.Rating ") + list);
        if (HasFilterBit(IncludeSet, fnColor))
            where.Add(QStringLiteral("Images.Color > 0"));
        else if (const QString list = BuildValueList(IncludeSet, fnColor1, fnColor5, true); !list.isEmpty())
            where.Add(QStringLiteral("Images.Color ") + list);
    }
    // In the exclude set, the broad node means "none". fnColor excluded gives "Images.Color = 0".
    if (ExcludeSet != 0) {
        if (HasFilterBit(ExcludeSet, fnRating))
            where.Add(QStringLiteral("Images.Rating = 0"));
        else if (const QString list = BuildValueList(ExcludeSet, fnRating1, fnRating5, false); !list.isEmpty())
            where.Add(QStringLiteral("Images.Rating ") + list);
        if (HasFilterBit(ExcludeSet, fnColor))
            where.Add(QStringLiteral("Images.Color = 0"));
        else if (const QString list = BuildValueList(ExcludeSet, fnColor1, fnColor5, false); !list.isEmpty())
            where.Add(QStringLiteral("Images.Color ") + list);
    }

    sql += QStringLiteral("\r\n\r\nGROUP BY\tImages.ImageID\r\n");
    // mustCarry is 0 for the uncategorized search and when no include list is given, so no HAVING
    // is written then.
    if (mustCarry > 0)
        sql += QStringLiteral("HAVING\t\tCOUNT(*) = ") + QString::number(mustCarry) + CRLF;
    return query;
}
