// Thumbnails held in memory stay within a byte limit: the least recently used stored ones are
// dropped, those not stored yet are kept, and dropped ones are read back when painted.
#include "test_grid_fixture.h"
#include "vdThumbResidency.h"
#include "vdCoreTestHooks.h"

namespace {

int64_t HeldBytes(const TVireldo& core)
{
    int64_t sum = 0;
    for (const TImageItem* i : core.VisibleItems)
        if (i->Thumbnail)
            sum += int64_t(i->Thumbnail->Width()) * i->Thumbnail->Height() * 4;
    return sum;
}

} // namespace

TEST(ThumbResidency, KeepsTheMostRecentWithinTheLimitAndPassesOverWhatMayNotGo)
{
    TImageItem a, b, c, d;
    struct TCase {
        const char* What;
        std::vector<TImageItem*> Touches; // in order; each 100 bytes
        std::vector<const TImageItem*> Pinned;
        std::vector<TImageItem*> Dropped; // oldest first
    };
    const TCase cases[] = {
        {"within the limit nothing goes", {&a, &b, &c}, {}, {}},
        {"the oldest goes first", {&a, &b, &c, &d}, {}, {&a}},
        {"a touch makes an entry the newest", {&a, &b, &c, &a, &d}, {}, {&b}},
        {"a pinned entry is passed over", {&a, &b, &c, &d}, {&a}, {&b}},
        {"nothing to drop but pinned ones", {&a, &b, &c, &d}, {&a, &b, &c, &d}, {}},
    };
    for (const TCase& tc : cases) {
        TThumbResidency r(300);
        for (TImageItem* i : tc.Touches)
            r.Touch(i, 100);
        const auto dropped = r.TakeOverflow(
            [&](const TImageItem* i) { return std::find(tc.Pinned.begin(), tc.Pinned.end(), i) == tc.Pinned.end(); });
        EXPECT_EQ(dropped, tc.Dropped) << tc.What;
        for (TImageItem* i : dropped)
            EXPECT_FALSE(r.Contains(i)) << tc.What;
        const int64_t expected = int64_t(r.Count()) * 100;
        EXPECT_EQ(r.UsedBytes(), expected) << tc.What;
        if (tc.Pinned.empty()) {
            EXPECT_LE(r.UsedBytes(), r.MaxBytes()) << tc.What;
        }
    }

    TThumbResidency r(1000);
    r.Touch(&a, 400);
    r.Touch(&a, 250); // a new thumbnail of another size replaces the old count
    r.Touch(&b, 300);
    EXPECT_EQ(r.UsedBytes(), 550);
    r.Forget(&a);
    r.Forget(&c); // not held: nothing changes
    EXPECT_EQ(r.UsedBytes(), 300);
    EXPECT_EQ(r.Count(), 1u);
    r.Clear();
    EXPECT_EQ(r.UsedBytes(), 0);
}

TEST(ThumbResidency, AFirstLoadHoldsNoMoreThanTheLimitAndPaintingReadsDroppedOnesBack)
{
    GridFixture f;
    f.MakeGrid(481, 300);
    // One picture tells the size of a thumbnail.
    f.LoadSolids("one", 1);
    ASSERT_TRUE(f.core->VisibleItems[0]->HasThumbnail());
    const TBitmap32& t = *f.core->VisibleItems[0]->Thumbnail;
    const int64_t bytes = int64_t(t.Width()) * t.Height() * 4;
    TCoreTestHooks(*f.core).SetThumbMemoryLimit(4 * bytes + bytes / 2);

    f.DetachPane(); // nothing painted: only the limit keeps thumbnails
    f.LoadSolids("many", 14);
    EXPECT_EQ(f.StoredThumbs(), 15);
    EXPECT_LE(HeldBytes(*f.core), f.core->Thumbs().Residency().MaxBytes());
    EXPECT_LE(f.core->Thumbs().Residency().UsedBytes(), f.core->Thumbs().Residency().MaxBytes());
    int held = 0;
    for (const TImageItem* i : f.core->VisibleItems)
        held += i->HasThumbnail() ? 1 : 0;
    EXPECT_LE(held, 4);

    // The cells on screen get their thumbnails back from the thumbnail database, not the files.
    f.AttachPane();
    f.core->Grid().ForgetPaneSize();
    f.core->Grid().RepaintThumbs();
    const int onScreen = std::min<int>(f.core->Grid().Layout().VisibleCells(), int(f.core->VisibleItems.size()));
    ASSERT_GE(onScreen, 1);
    ASSERT_LE(onScreen, 4);
    QElapsedTimer wait;
    wait.start();
    auto shown = [&] {
        for (int i = 0; i < onScreen; ++i)
            if (!f.core->VisibleItems[size_t(i)]->HasThumbnail())
                return false;
        return true;
    };
    while (!shown() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(shown());
    EXPECT_EQ(f.core->LoadState(), lsIdle) << "a stored thumbnail was made again from its file";
    for (const TImageItem* i : f.core->VisibleItems)
        EXPECT_FALSE(i->RegenerateRequested);
    EXPECT_LE(HeldBytes(*f.core), f.core->Thumbs().Residency().MaxBytes());
}
