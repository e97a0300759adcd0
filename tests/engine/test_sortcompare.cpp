// Sort comparisons, the keyed sort, group keys and captions, and the sort groups.
#include "vdImageItem.h"
#include "vdSortCompare.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// Input for Make, with a default for every field, so each case sets by designated initializer only
// what it tests. The shared default name and folder make items tie on those unless a case sets
// them.
struct Fields {
    int id = 0;
    QString name = QStringLiteral("a.jpg");
    QString folder = QStringLiteral("/p/");
    int64_t size = 0;
    int format = 0;
    double created = 0;
    double modified = 0;
    int width = 0;
    int height = 0;
    int rating = 0;
    int color = 0;
    int64_t hash = 0;
    int sortKey = 0;
};

// Builds an owned item from Fields. FileName is folder plus name, so folder mode sees "/p/a.jpg"
// by default. Format, rating and colour are cut to uint8_t.
std::unique_ptr<TImageItem> Make(const Fields& f)
{
    auto it = std::make_unique<TImageItem>();
    it->ImageID = f.id;
    it->Name = f.name;
    it->FileName = f.folder + f.name;
    it->Size = f.size;
    it->Format = uint8_t(f.format);
    it->Created = f.created;
    it->Modified = f.modified;
    it->Width = f.width;
    it->Height = f.height;
    it->Rating = uint8_t(f.rating);
    it->Color = uint8_t(f.color);
    it->Hash = f.hash;
    it->SortKey = f.sortKey;
    return it;
}

// Comparers may return any magnitude, so results are reduced to -1, 0 or 1 before they are
// checked.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Dates are held in days, so one millisecond is 1/86400000 of a day. Cases place times a fraction
// of this apart.
constexpr double Ms = 1.0 / 86400000.0;
const double Day = 45000.0; // a date in 2023

// One comparison case: two items, a mode, and the expected signs of comparing a with b in each
// direction.
struct PairCase {
    const char* what;
    int mode;
    Fields a;
    Fields b;
    int ascending;  // sign of compare(a, b) ascending
    int descending; // sign of compare(a, b) descending
};

// Each case checks the ascending sign, that swapping the items negates it, and the descending
// sign. Where both signs match, direction has no effect: custom modes 1 and 2 and ratio mode 12
// give the same sign either way, ties included. The ID tie in name mode does flip with the
// direction. Folder mode 5 and unknown mode 18 return 0 with no ID tie-break.
TEST(SortCompare, ComparatorTablePerModeWithTiesAndDescending)
{
    // Sizes of 5'000'000'000 and 70000 x 70000 = 4'900'000'000 exceed 32 bits. In hash mode only
    // the low 32 bits count, as a signed value: 0x80000000 is negative and sorts before
    // 0x7FFFFFFF, and 0x100000005 ties with 5.
    const PairCase cases[] = {
        {"custom by line", 1, {.id = 1, .sortKey = 5}, {.id = 2, .sortKey = 2}, 1, 1},
        {"custom tie by id, direction ignored", 1, {.id = 1, .sortKey = 2}, {.id = 2, .sortKey = 2}, -1, -1},
        {"custom unlisted first", 2, {.id = 9, .sortKey = -1}, {.id = 1, .sortKey = 0}, -1, -1},
        {"name folds ASCII", 3, {.id = 1, .name = "b.jpg"}, {.id = 2, .name = "A.JPG"}, 1, -1},
        {"name tie by id", 3, {.id = 2, .name = "A.jpg"}, {.id = 1, .name = "a.jpg"}, 1, -1},
        {"name prefix first", 3, {.id = 5, .name = "ab"}, {.id = 1, .name = "abc"}, -1, 1},
        {"name no locale folding",
         3,
         {.id = 1, .name = QString::fromUtf8("\xc3\xa9.jpg")},
         {.id = 2, .name = "z.jpg"},
         1,
         -1},
        {"name underscore after capitals", 3, {.id = 1, .name = "_a"}, {.id = 2, .name = "za"}, 1, -1},
        {"ignore-numbers mode compares names", 4, {.id = 1, .name = "img10"}, {.id = 2, .name = "img9"}, -1, 1},
        {"folder first", 5, {.id = 1, .name = "a", .folder = "/z/"}, {.id = 2, .name = "b", .folder = "/a/"}, 1, -1},
        {"folder then name",
         5,
         {.id = 1, .name = "b", .folder = "/a/"},
         {.id = 2, .name = "A", .folder = "/A/"},
         1,
         -1},
        {"folder and name tie, no id", 5, {.id = 1, .name = "x"}, {.id = 2, .name = "X"}, 0, 0},
        {"size", 6, {.id = 1, .size = 5'000'000'000}, {.id = 2, .size = 100}, 1, -1},
        {"size tie by id", 6, {.id = 1, .size = 7}, {.id = 2, .size = 7}, -1, 1},
        {"format", 7, {.id = 3, .format = 2}, {.id = 1, .format = 4}, -1, 1},
        {"created under a ms apart ties",
         8,
         {.id = 2, .created = Day + 0.1 * Ms},
         {.id = 1, .created = Day + 0.6 * Ms},
         1,
         -1},
        {"created a ms apart", 8, {.id = 2, .created = Day}, {.id = 1, .created = Day + Ms}, -1, 1},
        {"modified oldest first", 9, {.id = 1, .modified = Day + 2}, {.id = 2, .modified = Day + 1}, 1, -1},
        {"width", 10, {.id = 1, .width = 10}, {.id = 2, .width = 20}, -1, 1},
        {"height tie", 11, {.id = 2, .height = 5}, {.id = 1, .height = 5}, 1, -1},
        {"ratio ignores direction",
         12,
         {.id = 1, .width = 400, .height = 300},
         {.id = 2, .width = 300, .height = 400},
         1,
         1},
        {"ratio tie by width then height",
         12,
         {.id = 1, .width = 200, .height = 100},
         {.id = 2, .width = 100, .height = 50},
         1,
         1},
        {"ratio zero height first",
         12,
         {.id = 1, .width = 100, .height = 0},
         {.id = 2, .width = 1, .height = 1000},
         -1,
         -1},
        {"megapixels 64-bit product",
         13,
         {.id = 1, .width = 70000, .height = 70000},
         {.id = 2, .width = 2, .height = 2},
         1,
         -1},
        {"rating", 14, {.id = 1, .rating = 0}, {.id = 2, .rating = 5}, -1, 1},
        {"colour", 15, {.id = 1, .color = 3}, {.id = 2, .color = 1}, 1, -1},
        {"id", 16, {.id = 1}, {.id = 2}, -1, 1},
        {"hash low 32 bits signed", 17, {.id = 1, .hash = 0x80000000LL}, {.id = 2, .hash = 0x7FFFFFFFLL}, -1, 1},
        {"hash high bits ignored", 17, {.id = 1, .hash = 0x100000005LL}, {.id = 2, .hash = 0x5}, 0, 0},
        {"unknown mode ties", 18, {.id = 1, .name = "a"}, {.id = 2, .name = "b"}, 0, 0},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = Make(c.a);
        auto b = Make(c.b);
        EXPECT_EQ(Sign(CompareItems(*a, *b, c.mode, false)), c.ascending);
        // Comparing the other way round must give the opposite sign, and zero for a tie.
        EXPECT_EQ(Sign(CompareItems(*b, *a, c.mode, false)), -c.ascending);
        EXPECT_EQ(Sign(CompareItems(*a, *b, c.mode, true)), c.descending);
    }
}

// a.jpg and A.jpg tie on the folded name and fall back to ImageID 1 then 2. Descending reverses
// the whole list, tie included, giving 3, 2, 1.
TEST(SortCompare, FilenameOrderOfTheThreeFiles)
{
    std::vector<std::unique_ptr<TImageItem>> own;
    own.push_back(Make({.id = 3, .name = "b.jpg"}));
    own.push_back(Make({.id = 2, .name = "A.jpg"}));
    own.push_back(Make({.id = 1, .name = "a.jpg"}));
    std::vector<TImageItem*> items{own[0].get(), own[1].get(), own[2].get()};
    SortItems(items, 3, false);
    EXPECT_EQ(items[0]->ImageID, 1);
    EXPECT_EQ(items[1]->ImageID, 2);
    EXPECT_EQ(items[2]->ImageID, 3);
    SortItems(items, 3, true);
    EXPECT_EQ(items[0]->ImageID, 3);
    EXPECT_EQ(items[1]->ImageID, 2);
    EXPECT_EQ(items[2]->ImageID, 1);
}

// The direction variable is changed after MakeComparer returns, and the result must flip. So the
// comparer reads that bool at each call rather than holding a copy, and the bool must outlive the
// comparer.
TEST(SortCompare, InstalledComparerReadsTheDirectionAtEachCall)
{
    bool descending = false;
    const TItemComparer cmp = MakeComparer(16, descending);
    auto a = Make({.id = 1});
    auto b = Make({.id = 2});
    EXPECT_LT(cmp(*a, *b), 0);
    descending = true;
    EXPECT_GT(cmp(*a, *b), 0);
}

// Every mode must be a strict weak order on awkward values (ties, zero heights, NaN and
// sub-millisecond dates, huge sizes), or std::sort is undefined behaviour.
TEST(SortCompare, EveryModeIsAStrictWeakOrderAndSortItemsAgrees)
{
    // A fixed seed makes the 40 generated items the same on every run, so a failure repeats.
    std::mt19937 rng(7);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Small pools of values make ties frequent. They include names differing only by case, an
    // empty name, dates less than a millisecond apart, NaN, a negative and a huge date, zero
    // dimensions, and hashes sharing their low 32 bits.
    const QString names[] = {"a", "A", "b", "ab", "AB", "_", QString::fromUtf8("\xc3\xa9"), ""};
    const QString folders[] = {"/x/", "/X/", "/x/y/"};
    const double dates[] = {0, Day, Day + 0.4 * Ms, Day + 0.9 * Ms, Day + Ms, nan, -2.5, 1e300};
    const int dims[] = {0, 1, 3, 4, 100, 65535};
    const int64_t hashes[] = {0, 1, -1, 0x100000001LL, 0x7FFFFFFF};
    std::vector<std::unique_ptr<TImageItem>> own;
    for (int i = 0; i < 40; ++i) {
        Fields f;
        // IDs come from only five values, so items also tie on ImageID and every mode must stay
        // consistent without an ID to break ties.
        f.id = int(rng() % 5);
        f.name = names[rng() % 8];
        f.folder = folders[rng() % 3];
        // Sizes of 3'000'000'000 and 6'000'000'000 lie beyond the 32-bit range.
        f.size = int64_t(rng() % 3) * 3'000'000'000LL;
        f.format = int(rng() % 8);
        f.created = dates[rng() % 8];
        f.modified = dates[rng() % 8];
        f.width = dims[rng() % 6];
        f.height = dims[rng() % 6];
        f.rating = int(rng() % 3);
        f.color = int(rng() % 3);
        f.hash = hashes[rng() % 5];
        // Sort keys range from -1 to 2; -1 matches the unlisted custom case.
        f.sortKey = int(rng() % 4) - 1;
        own.push_back(Make(f));
    }
    // For every mode and both directions, the loops check three things over all 40 x 40 x 40
    // triples. No item is less than itself, the signs of x,y and y,x are opposite, and both less
    // and equality are transitive.
    for (int mode = 1; mode <= SortModeMax; ++mode) {
        for (bool desc : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (desc ? " descending" : ""));
            auto less = [&](const TImageItem* x, const TImageItem* y) { return CompareItems(*x, *y, mode, desc) < 0; };
            auto eq = [&](const TImageItem* x, const TImageItem* y) { return CompareItems(*x, *y, mode, desc) == 0; };
            // Results fold into one flag, so a broken mode gives one failure instead of thousands.
            bool ok = true;
            for (auto& x : own) {
                ok = ok && !less(x.get(), x.get());
                for (auto& y : own) {
                    ok = ok && Sign(CompareItems(*x, *y, mode, desc)) == -Sign(CompareItems(*y, *x, mode, desc));
                    for (auto& z : own) {
                        if (less(x.get(), y.get()) && less(y.get(), z.get()))
                            ok = ok && less(x.get(), z.get());
                        if (eq(x.get(), y.get()) && eq(y.get(), z.get()))
                            ok = ok && eq(x.get(), z.get());
                    }
                }
            }
            EXPECT_TRUE(ok);
            std::vector<TImageItem*> items;
            for (auto& x : own)
                items.push_back(x.get());
            // SortItems must agree with CompareItems: its output is sorted under the same less and
            // keeps every item.
            SortItems(items, mode, desc);
            EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), less));
            EXPECT_EQ(items.size(), own.size());
        }
    }
}

// A group case: an item, a mode, and the caption built from that item's key.
struct GroupCase {
    const char* what;
    int mode;
    Fields f;
    const char* caption;
};

// Each caption goes through SortGroupKey and then SortGroupCaption, so both halves are covered.
// Width 1250 is 12.5 hundreds and rounds to even as ~1200, while 1351 gives ~1400. 400 x 300 has a
// ratio near 1.333, shown as ~1300. Hash 0xABC is padded to eight hex digits, and -2 shows as
// sixteen unsigned digits.
TEST(SortGroups, KeysAndCaptions)
{
    const GroupCase cases[] = {
        {"first letter", 3, {.name = "apple.jpg"}, "Filenames: A"},
        {"first letter, other letters too",
         4,
         {.name = QString::fromUtf8("\xc3\xa9t\xc3\xa9.png")},
         "Filenames: \xc3\x89"},
        {"folder", 5, {.name = "x.jpg", .folder = "/home/u/Pics/"}, "/home/u/Pics/"},
        {"size in 100 KiB steps", 6, {.size = 972799}, "Filesizes: ~900 KB"},
        {"size in MiB steps", 6, {.size = 972800}, "Filesizes: ~1 MB"},
        {"size half rounds to even", 6, {.size = 256000}, "Filesizes: ~200 KB"},
        {"format jpeg", 7, {.format = 4}, "Format: JPEG"},
        {"format tiff", 7, {.format = 6}, "Format: ???"},
        {"modified month", 9, {.modified = 42430.75}, "Modified: 3/2016"},
        {"width", 10, {.width = 1250}, "Width: ~1200"},
        {"height", 11, {.height = 1351}, "Height: ~1400"},
        {"ratio 4:3", 12, {.width = 400, .height = 300}, "Ratio: ~1300"},
        {"ratio of no height", 12, {.width = 400, .height = 0}, "Ratio: ~0"},
        {"megapixels below 1", 13, {.width = 800, .height = 600}, "Megapixels: < 1"},
        {"megapixels", 13, {.width = 4000, .height = 3000}, "Megapixels: ~12"},
        {"rating", 14, {.rating = 0}, "Rating: 0"},
        {"colour", 15, {.color = 4}, "Color: 4"},
        {"id", 16, {.id = 77}, ""},
        {"hash padded to 8", 17, {.hash = 0xABC}, "Identical: 00000ABC"},
        {"negative hash as unsigned", 17, {.hash = -2}, "Identical: FFFFFFFFFFFFFFFE"},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto it = Make(c.f);
        EXPECT_EQ(SortGroupCaption(SortGroupKey(*it, c.mode), c.mode), QString::fromUtf8(c.caption));
    }
    // Keys of the file-size steps.
    auto k = [](int64_t size) { return std::get<int64_t>(SortGroupKey(*Make({.size = size}), 6)); };
    // Keys use 102400-byte steps, rounded half to even. 972799 is just under 9.5 steps and gives 9
    // x 102400 = 921600. 256000 (2.5 steps) and 153600 (1.5 steps) both give 2 x 102400 = 204800.
    // 972800 is exactly 9.5 steps and gets the key 1048576 instead.
    EXPECT_EQ(k(972799), 921600);
    EXPECT_EQ(k(972800), 1048576);
    EXPECT_EQ(k(256000), 204800);
    EXPECT_EQ(k(153600), 204800);
    // Created: whole days, caption in the short date format.
    auto created = Make({.created = 45000.9});
    EXPECT_EQ(std::get<int64_t>(SortGroupKey(*created, 8)), 45000);
    EXPECT_EQ(SortGroupCaption(SortGroupKey(*created, 8), 8),
              QStringLiteral("Created: ") + QLocale().toString(QDate(2023, 3, 15), QLocale::ShortFormat));
}

TEST(SortGroups, HsvToColor)
{
    // Colours are 0xAARRGGBB with alpha 255. Hues 0, 1/3 and 2/3 at full saturation give pure red,
    // green and blue. Value 0.5 with no saturation gives 0x80 in each channel.
    EXPECT_EQ(HSVToColor32(0.0, 0.0, 0.5), 0xFF808080u);
    EXPECT_EQ(HSVToColor32(0.0, 1.0, 1.0), 0xFFFF0000u);
    EXPECT_EQ(HSVToColor32(1.0 / 3.0, 1.0, 1.0), 0xFF00FF00u);
    EXPECT_EQ(HSVToColor32(2.0 / 3.0, 1.0, 1.0), 0xFF0000FFu);
    EXPECT_EQ(HSVToColor32(0.5, 0.5, 1.0), 0xFF80FFFFu);
}

// Owns the items and groups a test builds. Add returns raw pointers in the order given. rnd
// answers n with n/2, so colours are repeatable.
class GroupsFixture : public testing::Test {
protected:
    std::vector<TImageItem*> Add(std::initializer_list<Fields> fields)
    {
        std::vector<TImageItem*> out;
        for (const Fields& f : fields) {
            own.push_back(Make(f));
            out.push_back(own.back().get());
        }
        return out;
    }
    std::vector<std::unique_ptr<TImageItem>> own;
    std::vector<std::unique_ptr<TSortGroup>> groups;
    TRandomFn rnd = [](int n) { return n / 2; };
};

// Ratings 0, 0, 2, 5 make three runs. With the fourth argument false, each group's Color stays 0.
// The first group starts at items[0] with two items, and every item carries the index of its run.
TEST_F(GroupsFixture, RatingRunsMakeGroupsWithCountsAndCaptions)
{
    auto items = Add({{.id = 1, .rating = 0}, {.id = 2, .rating = 0}, {.id = 3, .rating = 2}, {.id = 4, .rating = 5}});
    EXPECT_TRUE(BuildSortGroups(items, true, 14, false, rnd, groups));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->Caption, "Rating: 0");
    EXPECT_EQ(groups[0]->Count, 2);
    EXPECT_EQ(groups[0]->FirstItem, items[0]);
    EXPECT_EQ(groups[0]->Color, 0u);
    EXPECT_EQ(groups[2]->Caption, "Rating: 5");
    EXPECT_TRUE(items[0]->FirstOfGroup);
    EXPECT_FALSE(items[1]->FirstOfGroup);
    EXPECT_EQ(items[1]->GroupIndex, 0);
    EXPECT_EQ(items[3]->GroupIndex, 2);
}

// The name modes group by the first character without regard to case; a character outside the
// basic plane counts as one, and a run ends only where the lower-cased character changes.
TEST_F(GroupsFixture, NameRunsFollowTheFirstCharacterWithoutCase)
{
    const QString wide = QString::fromUtf8("\xF0\x9D\x92\x9C"); // one character, two units
    auto items = Add({{.id = 1, .name = "apple.jpg"},
                      {.id = 2, .name = "Avocado.jpg"},
                      {.id = 3, .name = "axe.jpg"},
                      {.id = 4, .name = "b.jpg"},
                      {.id = 5, .name = wide + "1.jpg"},
                      {.id = 6, .name = wide + "2.jpg"},
                      {.id = 7, .name = "B.jpg"}});
    // Both name modes must group the same way. a, A, a form one run, captioned with the
    // upper-cased first letter. b and the later B are separate runs because the two wide names lie
    // between them.
    for (const int mode : {smFilename, smFilenameNoNum}) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(BuildSortGroups(items, true, mode, false, rnd, groups));
        ASSERT_EQ(groups.size(), 4u);
        const std::pair<const char*, int> expected[] = {{"A", 3}, {"B", 1}, {nullptr, 2}, {"B", 1}};
        for (size_t g = 0; g < groups.size(); ++g) {
            const QString text = expected[g].first ? QString(expected[g].first) : wide;
            EXPECT_EQ(groups[g]->Caption, "Filenames: " + text);
            EXPECT_EQ(groups[g]->Count, expected[g].second);
        }
        EXPECT_EQ(groups[2]->FirstItem, items[4]);
        EXPECT_EQ(items[2]->GroupIndex, 0);
        EXPECT_EQ(items[5]->GroupIndex, 2);
        EXPECT_FALSE(items[5]->FirstOfGroup);
        EXPECT_TRUE(items[6]->FirstOfGroup);
    }
}

// All ratings are 0, giving a single run. This builds no group, yet the call still returns true
// and resets GroupIndex, GroupColor and FirstOfGroup, even with the fourth argument true.
TEST_F(GroupsFixture, OneRunMakesNoGroupsAndResetsItems)
{
    auto items = Add({{.id = 1}, {.id = 2}});
    items[1]->GroupIndex = 7;
    items[1]->GroupColor = 0xFF123456;
    EXPECT_TRUE(BuildSortGroups(items, true, 14, true, rnd, groups));
    EXPECT_TRUE(groups.empty());
    for (auto* it : items) {
        EXPECT_EQ(it->GroupIndex, -1);
        EXPECT_EQ(it->GroupColor, 0u);
        EXPECT_FALSE(it->FirstOfGroup);
    }
}

// Only hashes shared by more than one item form groups, here 0xA and 0xC. 0xB still receives a
// colour. The two zero hashes end with different group indices, so unhashed items never join each
// other.
TEST_F(GroupsFixture, HashModeKeepsOnlySharedHashesAndNeverGroupsUnhashed)
{
    auto items = Add({{.id = 1, .hash = 0xA},
                      {.id = 2, .hash = 0xA},
                      {.id = 3, .hash = 0xB},
                      {.id = 4, .hash = 0xC},
                      {.id = 5, .hash = 0xC},
                      {.id = 6, .hash = 0},
                      {.id = 7, .hash = 0}});
    EXPECT_TRUE(BuildSortGroups(items, true, 17, true, rnd, groups));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->Caption, "Identical: 0000000A");
    EXPECT_EQ(groups[1]->Caption, "Identical: 0000000C");
    EXPECT_NE(items[2]->GroupColor, 0u); // B keeps its colour, but has no group
    EXPECT_NE(items[5]->GroupIndex, items[6]->GroupIndex);

    // A view of unhashed items only has no groups.
    own.clear();
    auto unhashed = Add({{.id = 1}, {.id = 2}, {.id = 3}});
    EXPECT_TRUE(BuildSortGroups(unhashed, true, 17, false, rnd, groups));
    EXPECT_TRUE(groups.empty());
}

// The recorder logs each range asked of the random source and always returns 0. The expected list
// fixes how many values each run takes and in what order: four for the first run and three for the
// second.
TEST_F(GroupsFixture, ColoursComeFromTheRandomSourceInOrder)
{
    auto items = Add({{.id = 1, .rating = 1}, {.id = 2, .rating = 2}});
    std::vector<int> asked;
    TRandomFn rec = [&](int n) {
        asked.push_back(n);
        return 0;
    };
    ASSERT_TRUE(BuildSortGroups(items, true, 14, true, rec, groups));
    EXPECT_EQ(asked, (std::vector<int>{800, 400, 200, 200, 400, 200, 200}));
    // hue 0.3 with S 0.2, V 0.8; the second run at hue 0.6.
    EXPECT_EQ(groups[0]->Color, HSVToColor32(0.3, 0.2, 0.8));
    EXPECT_EQ(items[1]->GroupColor, HSVToColor32(0.6 - 0.0, 0.2, 0.8));
    EXPECT_EQ(groups[1]->Color, items[1]->GroupColor);
}

// Custom mode 1 builds no groups: the call returns false and empties the list. An empty item list
// with the second argument false also returns false, and leaves the existing list as it was.
TEST_F(GroupsFixture, NonGroupingModesAndEmptyCore)
{
    auto items = Add({{.id = 1, .rating = 1}, {.id = 2, .rating = 2}});
    items[0]->GroupIndex = 3;
    items[1]->GroupIndex = 4;
    groups.push_back(std::make_unique<TSortGroup>());
    EXPECT_FALSE(BuildSortGroups(items, true, 1, false, rnd, groups));
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(items[0]->GroupIndex, -1);
    EXPECT_EQ(items[1]->GroupIndex, 4);

    groups.push_back(std::make_unique<TSortGroup>());
    EXPECT_FALSE(BuildSortGroups({}, false, 14, false, rnd, groups));
    EXPECT_EQ(groups.size(), 1u);
}

} // namespace
