// A folder load shows its files in the view's sort order from the first listing on, whatever
// order their thumbnails come in; modes whose data comes with the thumbnails sort at the end,
// with the selection and focus on the same items.
#include "test_vireldo_fixture.h"
#include "vdSortCompare.h"
#include "vdViewSort.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// Holds the decodes of the files it names until opened.
struct HeldDecodes {
    QStringList Held;
    std::mutex m;
    std::condition_variable cv;
    bool open = false;

    void Decoding(const QString& Path)
    {
        if (!Held.contains(Path.section(u'/', -1)))
            return;
        std::unique_lock l(m);
        cv.wait(l, [&] { return open; });
    }
    void Open()
    {
        {
            std::lock_guard l(m);
            open = true;
        }
        cv.notify_all();
    }
};

// The files in the order they are made, each a picture of its own size and format: names,
// sizes, formats and dates each give another order. The underscore sorts after the letters in
// the view's name order (A-Z folded up) and before them in a case-folded listing.
struct FileSpec {
    const char* Name;
    int W, H;
};
const FileSpec kFiles[] = {
    {"g7.jpg", 10, 200}, {"b1.jpg", 300, 200}, {"_d4.png", 200, 300}, {"A2.png", 40, 40}, {"i9.jpg", 30, 31},
    {"e5.jpg", 120, 80}, {"c3.jpg", 50, 30},   {"h8.png", 90, 90},    {"F6.png", 64, 64},
};
// Their decodes wait until the others are in: the thumbnails come in another order than any mode's.
const QStringList kHeld = {"b1.jpg", "A2.png", "c3.jpg", "_d4.png"};

// Makes the files one by one, each once the file system's clock has moved on from the one
// before, so that their dates differ: the clock stamping files is coarse (a few milliseconds),
// and on a busy machine two files written a moment apart can share a stamp.
void MakeFiles(const QString& Dir)
{
    const QString probe = Dir + QStringLiteral(".clock");
    for (const FileSpec& f : kFiles) {
        MakeImage(Dir + f.Name, f.W, f.H, uint32_t(f.W * 7 + f.H));
        const QFileInfo made(Dir + f.Name);
        ASSERT_TRUE(Until(
            [&] {
                QFile::remove(probe);
                QFile p(probe);
                if (!p.open(QIODevice::WriteOnly) || p.write("x", 1) != 1)
                    return false;
                p.close();
                const QFileInfo later(probe);
                return later.lastModified() > made.lastModified() &&
                       (!made.birthTime().isValid() || later.birthTime() > made.birthTime());
            },
            5000));
    }
    QFile::remove(probe);
}

std::string Text(const QStringList& Names) { return Names.join(u' ').toStdString(); }

// The key of a mode, from the items as the workers filled them in.
double Key(const TImageItem& I, int Mode)
{
    switch (Mode) {
    case smFilesize:
        return double(I.Size);
    case smFileExt:
        return I.Format;
    case smDateCreated:
        return I.Created;
    case smDateModified:
        return I.Modified;
    case smWidth:
        return I.Width;
    default:
        return 0;
    }
}

} // namespace

TEST(LoadOrder, TheViewIsInSortOrderFromTheFirstListingWhateverOrderTheThumbnailsComeIn)
{
    struct Case {
        const char* What;
        int Mode;
        bool Descending;
        // The listing knows the mode's key: nothing moves from the first listing on.
        bool Listed;
    };
    const Case cases[] = {
        {"file name", smFilename, false, true},       {"file name, descending", smFilename, true, true},
        {"file size", smFilesize, false, true},       {"file size, descending", smFilesize, true, true},
        {"file format", smFileExt, false, true},      {"date modified", smDateModified, false, true},
        {"date created", smDateCreated, true, true},  {"width (known from the pictures)", smWidth, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        CoreFixture f;
        auto held = std::make_shared<HeldDecodes>();
        held->Held = kHeld;
        // A worker a file, so a held decode holds no other file.
        f.Make(int(std::size(kFiles)), [held](const QString& Path) { held->Decoding(Path); });
        const QString dir = f.Folder("photos");
        MakeFiles(dir);
        f.core->Sorting().SetDescending(c.Descending);
        f.core->Sorting().SetSortMode(c.Mode, false, true);

        // Every order the view shows while the folder loads, from the first listing on (the view
        // is emptied before).
        std::vector<QStringList> seen;
        auto look = [&] {
            const QStringList names = f.VisibleNames();
            if (!names.isEmpty() && (seen.empty() || seen.back() != names))
                seen.push_back(names);
        };
        f.core->Events().OnListChanged = look;
        f.core->Events().OnScanProgress = look;
        f.core->LoadFolder(dir);
        look();
        const QStringList first = f.VisibleNames();
        ASSERT_EQ(first.size(), qsizetype(std::size(kFiles)));

        // The other thumbnails are in before the held ones; the user clicks the third picture.
        ASSERT_TRUE(Until([&] {
            int made = 0;
            for (const TImageItem* i : f.core->VisibleItems)
                made += i->HasThumbnail();
            return made == int(std::size(kFiles)) - int(kHeld.size());
        }));
        look();
        EXPECT_EQ(Text(f.VisibleNames()), Text(first));
        f.core->Selection().SelectIndex(2, true, false);
        const TImageItem* clicked = f.core->Selection().Focused();
        ASSERT_NE(clicked, nullptr);
        EXPECT_EQ(clicked->Name, first[2]);
        held->Open();
        ASSERT_TRUE(f.WaitIdle());
        look();

        const QStringList last = f.VisibleNames();
        // The end: sorted by the mode's key, ties (and the name modes) in the view's name order.
        std::vector<const TImageItem*> expected(f.core->VisibleItems.begin(), f.core->VisibleItems.end());
        std::sort(expected.begin(), expected.end(), [&](const TImageItem* a, const TImageItem* b) {
            if (c.Mode != smFilename) {
                const double ka = Key(*a, c.Mode), kb = Key(*b, c.Mode);
                if (ka != kb)
                    return c.Descending ? ka > kb : ka < kb;
                if (c.Mode == smWidth)
                    return a->ImageID < b->ImageID;
                return first.indexOf(a->Name) < first.indexOf(b->Name);
            }
            const int byName = FoldNameForSort(a->Name).compare(FoldNameForSort(b->Name));
            return c.Descending ? byName > 0 : byName < 0;
        });
        QStringList expectedNames;
        for (const TImageItem* i : expected)
            expectedNames << i->Name;
        EXPECT_EQ(Text(last), Text(expectedNames));
        EXPECT_EQ(f.core->Selection().Focused(), clicked);
        ASSERT_EQ(f.core->Selection().Items().size(), 1u);
        EXPECT_EQ(f.core->Selection().Items()[0], clicked);
        if (c.Listed) {
            // Nothing moved at any step: the first listing showed the final order, and the clicked
            // picture stayed where it was.
            for (const QStringList& order : seen)
                EXPECT_EQ(Text(order), Text(last));
            EXPECT_EQ(f.core->Selection().FocusIndex(), 2);
        } else {
            // The files showed in name order until the widths were in.
            for (size_t k = 0; k + 1 < seen.size(); ++k)
                EXPECT_EQ(Text(seen[k]), Text(first));
            EXPECT_EQ(f.core->Selection().FocusIndex(), int(last.indexOf(clicked->Name)));
        }

        // The second load, from the catalogue, shows the same order at once and keeps it (ties,
        // of which the formats have some here, go by the catalogue's IDs at its end).
        if (c.Listed && c.Mode != smFileExt) {
            seen.clear();
            f.core->LoadFolder(dir);
            look();
            ASSERT_TRUE(f.WaitIdle());
            look();
            for (const QStringList& order : seen)
                EXPECT_EQ(Text(order), Text(last));
        }
        f.core->Events().OnListChanged = nullptr;
        f.core->Events().OnScanProgress = nullptr;
    }
}

// A file that cannot be read shows in its place (with a cross) until the scan ends, and then
// leaves the view without moving the others out of their order.
TEST(LoadOrder, AnUnreadableFileLeavesAtTheEndOfTheScan)
{
    CoreFixture f;
    f.Make(2);
    const QString dir = f.Folder("bad");
    MakeImage(dir + "a.jpg", 40, 30, 1);
    MakeBytes(dir + "b.jpg", 500);
    MakeImage(dir + "c.png", 30, 40, 2);
    f.core->LoadFolder(dir);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.jpg", "c.png"}));
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "c.png"}));
    EXPECT_EQ(f.core->AllItems().size(), 2u);
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg", "c.png"}));
    // Known unreadable at the next load: it stays out from the start.
    f.core->LoadFolder(dir);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "c.png"}));
    ASSERT_TRUE(f.WaitIdle());
}
