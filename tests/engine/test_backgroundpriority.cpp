// The thumbnail workers are background work: each asks for a lower share of the processor before
// its first decode, so the window's thread runs first when every core is busy; the window's
// thread keeps its own share, and every thumbnail still arrives and is stored.
#include "test_vireldo_fixture.h"

#include "ThreadPriority.h"

#include <mutex>
#include <thread>
#include <vector>

TEST(BackgroundPriority, ThumbnailWorkersYieldTheCoreAndTheWindowsThreadKeepsItsShare)
{
    const int gui = ThisThreadsNiceness();
    if (gui >= 10)
        GTEST_SKIP() << "this process runs at niceness " << gui << " already";
    std::mutex m;
    std::vector<std::pair<std::thread::id, int>> seen; // the decoding thread and its niceness
    CoreFixture f;
    f.Make(3, [&](const QString&) {
        std::lock_guard lock(m);
        seen.emplace_back(std::this_thread::get_id(), ThisThreadsNiceness());
    });
    const QString dir = f.Folder("pics");
    const int count = 12;
    for (int i = 0; i < count; ++i)
        MakeImage(dir + QStringLiteral("p%1.png").arg(i), 24, 16, uint32_t(i + 1));

    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->VisibleItems.size(), size_t(count));
    EXPECT_EQ(f.StoredThumbs(), count);
    for (const TImageItem* i : f.core->VisibleItems)
        EXPECT_NE(i->ImageID, 0) << i->Name.toStdString();
    std::lock_guard lock(m);
    ASSERT_EQ(seen.size(), size_t(count));
    for (const auto& [thread, nice] : seen) {
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(nice, 10);
    }
    EXPECT_EQ(ThisThreadsNiceness(), gui);
}
