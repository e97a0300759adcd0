/*
 * Tests TImageItem and the path helpers beside it. They cover a new item's defaults, which fields
 * Clone copies and which it resets, the folder, flag and name-filter helpers, and how
 * CatalogueForm, CatalogueFolder and ExtensionMatchesFormat treat paths and extensions.
 */
#include "vdCategories.h"
#include "vdImageItem.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

TEST(ImageItem, NewItemHasTheDocumentedDefaults)
{
    TImageItem item;
    EXPECT_EQ(item.FileName, "path");
    EXPECT_EQ(item.Name, "none");
    EXPECT_TRUE(item.MatchesNameFilter);
    EXPECT_TRUE(item.ExtensionMatches);
    EXPECT_EQ(item.DisplayIndex, -1);
    EXPECT_EQ(item.GroupIndex, -1);
    EXPECT_EQ(item.ImageID, 0);
    EXPECT_FALSE(item.Thumbnail);
    EXPECT_FALSE(item.Categories.has_value());
    TCategory c;
    EXPECT_EQ(c.ParentID, -1);
    EXPECT_EQ(c.UsageCount, 0);
    EXPECT_EQ(c.TagID, 0);
}

TEST(ImageItem, CloneCarriesTheFileRecordButNotIdentityOrPlace)
{
    TImageItem src;
    src.ImageID = 17;
    src.FolderID = 3;
    src.FileName = "/photos/a.jpg";
    src.Name = "a.jpg";
    src.Rating = 4;
    src.Color = 2;
    src.Tagged = true;
    src.Highlighted = true;
    src.Hash = int64_t(0x123456789ABCDEF0);
    src.Size = int64_t(5) << 32;
    src.Categories = std::vector<int>{5, 9};
    src.Column = 4;
    src.Row = 7;
    src.DisplayIndex = 11;
    src.GroupIndex = 2;
    src.ImageRect = Rect(1, 2, 3, 4);
    src.Thumbnail = std::make_unique<TBitmap32>(5, 4);
    src.Thumbnail->SetPixel(2, 3, 0xFF123456u);
    // The clone resets ImageID, the tag and highlight marks, the grid position and both indices.
    // It keeps the file record, the rectangle and the categories, and gets its own thumbnail
    // bitmap with the same pixels.
    auto c = src.Clone();
    EXPECT_EQ(c->ImageID, 0);
    EXPECT_FALSE(c->Tagged);
    EXPECT_FALSE(c->Highlighted);
    EXPECT_EQ(c->Column, 0);
    EXPECT_EQ(c->Row, 0);
    EXPECT_EQ(c->DisplayIndex, -1);
    EXPECT_EQ(c->GroupIndex, -1);
    EXPECT_EQ(c->FolderID, 3);
    EXPECT_EQ(c->FileName, "/photos/a.jpg");
    EXPECT_EQ(c->Rating, 4);
    EXPECT_EQ(c->Color, 2);
    EXPECT_EQ(c->Hash, src.Hash);
    EXPECT_EQ(c->Size, src.Size);
    EXPECT_EQ(c->ImageRect, src.ImageRect);
    EXPECT_EQ(*c->Categories, (std::vector<int>{5, 9}));
    ASSERT_TRUE(c->Thumbnail);
    EXPECT_NE(c->Thumbnail.get(), src.Thumbnail.get());
    EXPECT_EQ(c->Thumbnail->Width(), 5);
    EXPECT_EQ(c->Thumbnail->Pixel(2, 3), 0xFF123456u);

    // Even a bare item's clone gets an empty thumbnail and an empty category list instead of none.
    TImageItem bare;
    auto b = bare.Clone();
    ASSERT_TRUE(b->Thumbnail);
    EXPECT_TRUE(b->Thumbnail->Empty());
    EXPECT_TRUE(b->Categories.has_value());
    EXPECT_TRUE(b->Categories->empty());
}

TEST(ImageItem, FolderFlagsAndNameFilter)
{
    TImageItem item;
    item.FileName = "/Photos/Trip/IMG_0001.JPG";
    // GetFolder keeps the trailing slash and the letter case; an empty file name gives an empty
    // folder.
    EXPECT_EQ(item.GetFolder(), "/Photos/Trip/"); // case kept
    item.FileName.clear();
    EXPECT_EQ(item.GetFolder(), "");

    struct {
        bool Animated, Matches;
        uint8_t Flags;
    } flagCases[] = {{true, false, 3}, {false, true, 0}, {true, true, 1}, {false, false, 2}};
    for (auto c : flagCases) {
        item.Animated = c.Animated;
        item.ExtensionMatches = c.Matches;
        EXPECT_EQ(item.GetDBFlags(), c.Flags);
    }

    item.Name = "IMG_0001.JPG";
    // MatchNameFilter also stores its result in MatchesNameFilter. Matching ignores case,
    // non-ASCII letters included, as the last pair shows.
    EXPECT_TRUE(item.MatchNameFilter("img"));
    EXPECT_TRUE(item.MatchesNameFilter);
    item.Name = "photo.png";
    EXPECT_FALSE(item.MatchNameFilter("img"));
    EXPECT_FALSE(item.MatchesNameFilter);
    item.Name = QString::fromUtf8("Ärger.jpg");
    EXPECT_TRUE(item.MatchNameFilter(QString::fromUtf8("äRG")));
}

TEST(ImageItem, CatalogueFormKeepsCaseAndNormalisesLexically)
{
    struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"/Photos/Trip/IMG.JPG", "/Photos/Trip/IMG.JPG"},
        {"/Photos//Trip/./x/../IMG.jpg", "/Photos/Trip/IMG.jpg"},
        {"/Photos/Trip/", "/Photos/Trip/"},
        {"/Photos/Trip/../", "/Photos/"},
        {"/a\\b/c.jpg", "/a\\b/c.jpg"}, // a backslash is a name character here
        {"", ""},
    };
    for (auto c : cases)
        EXPECT_EQ(CatalogueForm(c.In), c.Out) << c.In;
    // A relative path is made absolute against the current directory.
    EXPECT_EQ(CatalogueForm("rel/a.jpg"), QDir::currentPath() + "/rel/a.jpg");
    // CatalogueFolder adds a trailing slash, and the root stays a single "/".
    EXPECT_EQ(CatalogueFolder("/Photos/Trip"), "/Photos/Trip/");
    EXPECT_EQ(CatalogueFolder("/"), "/");
}

TEST(ImageItem, ExtensionMatchesFormatTable)
{
    struct {
        const char* Name;
        uint8_t Format;
        bool Matches;
    } cases[] = {
        {"a.BMP", 1, true},  {"a.gif", 2, true},  {"a.iff", 3, true},      {"a.jpg", 4, true}, {"a.JPEG", 4, true},
        {"a.png", 5, true},  {"a.tif", 6, true},  {"a.tiff", 6, true},     {"a.ico", 7, true}, {"a.png", 4, false},
        {"a.jpg", 0, false}, {"noext", 4, false}, {"a.jpg.png", 4, false},
    };
    for (auto c : cases)
        EXPECT_EQ(ExtensionMatchesFormat(c.Name, c.Format), c.Matches) << c.Name << " " << int(c.Format);
}

} // namespace
