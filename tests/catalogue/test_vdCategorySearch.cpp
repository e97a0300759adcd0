// The category search's statement text and the file-name condition made from the search box.
#include "vdCategorySearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ORs the FilterBit of each node into one TFilterSet. An empty list gives 0, meaning no node is
// selected in that set.
TFilterSet Bits(std::initializer_list<int> Nodes)
{
    TFilterSet set = 0;
    for (int n : Nodes)
        set |= FilterBit(n);
    return set;
}

} // namespace

TEST(CategorySearch, StatementTextKeepsItsLayout)
{
    // Categories 7 and 12 included, ratings 4 and 5 included, current folder 42.
    const TCatalogueQuery q = BuildTagFilterSQL({7, 12}, {}, Bits({fnRating1 + 3, fnRating5}), 0, {}, false, 42);
    // The whole text is fixed, CRLF line ends and tab alignment included. fnRating1 + 3 is the
    // node for rating 4, so the ratings give IN (4,5). With two included categories the query
    // groups by image and requires COUNT(*) = 2, so an image must carry both categories to be
    // listed.
    EXPECT_EQ(q.SQL.toStdString(),
              "SELECT\r\nDISTINCT\tImages.FolderID, Images.ImageID\r\nFROM\t\tFolders\r\n"
              "JOIN\t\tImages\t\t\tUSING (FolderID)\r\nJOIN\t\tTagsTree \t\tUSING (ImageID)\r\n"
              "\r\nWHERE\t\tTagsTree.TagID IN (7,12)\r\nAND\t\t\tImages.FolderID=42\r\n"
              "AND\t\t\tImages.Rating IN (4,5)\r\n\r\nGROUP BY\tImages.ImageID\r\nHAVING\t\tCOUNT(*) = 2\r\n");
    // No file-name condition was given, so there are no parameters to bind.
    EXPECT_TRUE(q.Params.isEmpty());

    // Each case gives the include and exclude category lists, the included and excluded filter
    // nodes, the name match kind, the all flag, the fragments the text must contain, and those it
    // must not contain.
    struct Case {
        const char* what;
        std::vector<int> include, exclude;
        TFilterSet in, out;
        TNameMatch match;
        bool all;
        std::vector<std::string> has, hasNot;
    } cases[] = {
        {"only B excluded",
         {},
         {12},
         0,
         0,
         TNameMatch::None,
         true,
         {"LEFT JOIN\tTagsTree \t\tUSING (ImageID)\r\n",
          "WHERE\t\tImages.ImageID NOT IN (\r\n\t\t\t\tSELECT\t\tTagsTree.ImageID\r\n\t\t\t\tFROM\t\tTagsTree\r\n"
          "\t\t\t\tWHERE\t\tTagsTree.TagID IN (12)\r\n\t\t\t)"},
         {"HAVING", "FolderID="}},
        {"root excluded ignores the lists",
         {7},
         {12},
         Bits({fnRating}),
         Bits({fnCategory}),
         TNameMatch::None,
         false,
         {"LEFT JOIN \t TagsTree \t\tUSING (ImageID)\r\nWHERE\t\tTagsTree.ImageID IS NULL\r\n",
          "\r\nAND\t\t\tImages.FolderID=42", "AND\t\t\tImages.Rating > 0"},
         {"TagID IN", "NOT IN", "HAVING"}},
        {"root included, no lists",
         {},
         {},
         Bits({fnCategory}),
         0,
         TNameMatch::None,
         true,
         {"GROUP BY"},
         {"TagsTree", "WHERE"}},
        {"flags",
         {},
         {},
         Bits({fnAnimated}),
         Bits({fnWrongExtension}),
         TNameMatch::None,
         true,
         {"JOIN\t\tImagesInfo\t\tUSING (ImageID)\r\n", "WHERE\t\t(ImagesInfo.Flags & 1) = 1",
          "AND\t\t\t(ImagesInfo.Flags & 2) = 0"},
         {}},
        {"rating root excluded wins over single ratings",
         {},
         {},
         0,
         Bits({fnRating, fnRating1, fnRating5}),
         TNameMatch::None,
         true,
         {"Images.Rating = 0"},
         {"Rating NOT IN"}},
        {"colour values",
         {},
         {},
         Bits({fnColor1 + 1}),
         Bits({fnColor1, fnColor5}),
         TNameMatch::None,
         true,
         {"Images.Color IN (2)", "Images.Color NOT IN (1,5)"},
         {}},
        {"the same value in both sets",
         {},
         {},
         Bits({fnRating1 + 2}),
         Bits({fnRating1 + 2}),
         TNameMatch::None,
         true,
         {"Images.Rating IN (3)", "Images.Rating NOT IN (3)"},
         {}},
        {"like", {}, {}, 0, 0, TNameMatch::Like, true, {"WHERE\t\tImages.Filename LIKE ?1 ESCAPE '\\'"}, {}},
        {"regexp", {}, {}, 0, 0, TNameMatch::Regexp, true, {"WHERE\t\tImages.Filename REGEXP ?1"}, {}},
    };
    // Cases are checked by substring only, so just the listed fragments are fixed and the text
    // around them may change. Every case uses folder 42 and the same search text, a"b, whose
    // double quote would show up if the text were pasted into the SQL.
    for (const Case& c : cases) {
        const TFilenameCondition cond{c.match, QStringLiteral("a\"b")};
        const std::string sql = BuildTagFilterSQL(c.include, c.exclude, c.in, c.out, cond, c.all, 42).SQL.toStdString();
        for (const std::string& s : c.has)
            EXPECT_NE(sql.find(s), std::string::npos) << c.what << ": missing [" << s << "] in\n" << sql;
        for (const std::string& s : c.hasNot)
            EXPECT_EQ(sql.find(s), std::string::npos) << c.what << ": unexpected [" << s << "] in\n" << sql;
        // The pattern itself never enters the text.
        EXPECT_EQ(sql.find("a\"b"), std::string::npos) << c.what;
    }
}

TEST(CategorySearch, FilenameConditionFromTheSearchText)
{
    // Each case gives the search box text, the expected match kind, the pattern bound to the SQL,
    // and the text shown to the user.
    struct Case {
        QString text;
        TNameMatch match;
        QString pattern;
        QString shown;
    } cases[] = {
        {"", TNameMatch::None, "", ""},
        {"img_*", TNameMatch::Like, "img\\_%", "LIKE \"img_%\""},
        {"abc", TNameMatch::Like, "%abc%", "LIKE \"%abc%\""},
        {"/^a", TNameMatch::Regexp, "^a", "REGEXP \"^a\""},
        {" a[1]", TNameMatch::Like, "%a[1]%", "LIKE \"%a[1]%\""},
        {"a[1]", TNameMatch::Regexp, "a[1]", "REGEXP \"a[1]\""},
        {"50%", TNameMatch::Like, "%50\\%%", "LIKE \"%50%%\""},
        {"a*b*", TNameMatch::Like, "a%b%", "LIKE \"a%b%\""},
        {"x\"y", TNameMatch::Like, "%x\"y%", "LIKE \"%x\"y%\""},
        {"c:\\d", TNameMatch::Regexp, "c:\\d", "REGEXP \"c:\\d\""},
        {"IMG\\d+", TNameMatch::Regexp, "IMG\\d+", "REGEXP \"IMG\\d+\""},
        {" back\\slash", TNameMatch::Like, "%back\\\\slash%", "LIKE \"%back\\slash%\""},
    };
    for (const Case& c : cases) {
        const TFilenameCondition cond = MakeFilenameCondition(c.text);
        EXPECT_EQ(int(cond.Match), int(c.match)) << c.text.toStdString();
        EXPECT_EQ(cond.Pattern.toStdString(), c.pattern.toStdString()) << c.text.toStdString();
        EXPECT_EQ(cond.DisplayText().toStdString(), c.shown.toStdString()) << c.text.toStdString();
    }
}
