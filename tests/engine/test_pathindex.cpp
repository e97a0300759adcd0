// The core's items by path: the index itself, and the core keeping it in step with the view
// (adds, removals, clears, renames told to it), checked by the core's rule check; the checks of the
// index's table and of the watch's jobs.
#include "test_vireldo_fixture.h"

#include "vdPathIndex.h"
#include "vdWatchJobs.h"

#include <map>

namespace {

std::unique_ptr<TImageItem> ItemAt(const QString& Path)
{
    auto item = std::make_unique<TImageItem>();
    item->FileName = Path;
    item->Name = Path.mid(Path.lastIndexOf('/') + 1);
    return item;
}

} // namespace

// Reaches into the table to break its rules on purpose.
struct TPathIndexTestAccess {
    static auto& Slots(TPathIndex& Index) { return Index.slots_; }
    static size_t& Count(TPathIndex& Index) { return Index.count_; }
};

TEST(PathIndex, HoldsEachItemUnderItsPathAndSaysWhenAPathIsShared)
{
    auto a = ItemAt("/p/a.jpg"), b = ItemAt("/p/b.jpg"), twin = ItemAt("/p/a.jpg");
    TPathIndex index;
    index.Add(a.get());
    index.Add(b.get());
    index.Add(twin.get());

    struct Look {
        const char* path;
        std::vector<const TImageItem*> heldThere;
    };
    auto check = [&](const std::vector<Look>& Looks, size_t Size) {
        EXPECT_EQ(index.Size(), Size);
        QString why;
        EXPECT_TRUE(index.IsSane(&why)) << why.toStdString();
        for (const Look& l : Looks) {
            SCOPED_TRACE(l.path);
            bool several = true;
            const TImageItem* found = index.Find(l.path, &several);
            EXPECT_EQ(several, l.heldThere.size() > 1);
            if (l.heldThere.empty())
                EXPECT_EQ(found, nullptr);
            else
                EXPECT_NE(std::find(l.heldThere.begin(), l.heldThere.end(), found), l.heldThere.end());
            for (const TImageItem* i : {a.get(), b.get(), twin.get()}) {
                const bool held = std::find(l.heldThere.begin(), l.heldThere.end(), i) != l.heldThere.end();
                EXPECT_EQ(index.Holds(i, l.path), held) << i->FileName.toStdString();
                // The writable entry is the item itself, never another held under the same path.
                if (i->FileName == l.path) {
                    EXPECT_EQ(index.Held(i), held ? i : nullptr) << i->FileName.toStdString();
                }
            }
        }
    };
    check({{"/p/a.jpg", {a.get(), twin.get()}}, {"/p/b.jpg", {b.get()}}, {"/p/c.jpg", {}}}, 3);

    // b renamed to c: held under c alone.
    b->FileName = "/p/c.jpg";
    index.Rename(b.get(), "/p/b.jpg");
    check({{"/p/b.jpg", {}}, {"/p/c.jpg", {b.get()}}}, 3);
    // A rename from a path the item was not held under (not one of the index's) adds nothing.
    auto stranger = ItemAt("/p/d.jpg");
    index.Rename(stranger.get(), "/p/x.jpg");
    check({{"/p/d.jpg", {}}, {"/p/x.jpg", {}}}, 3);
    EXPECT_EQ(index.Held(stranger.get()), nullptr);
    EXPECT_EQ(index.Held(nullptr), nullptr);

    // One of the twins leaves: the other stays, alone under the path.
    index.Remove(a.get(), "/p/a.jpg");
    check({{"/p/a.jpg", {twin.get()}}, {"/p/c.jpg", {b.get()}}}, 2);
    // Removing an item under a path it is not held under changes nothing.
    index.Remove(b.get(), "/p/a.jpg");
    check({{"/p/a.jpg", {twin.get()}}, {"/p/c.jpg", {b.get()}}}, 2);
    index.Clear();
    check({{"/p/a.jpg", {}}, {"/p/c.jpg", {}}}, 0);
}

// Many entries with shared paths, grown from empty and emptied again in a scattered order: every
// removal moves later entries of a probe run back, and none may be lost or left findable.
TEST(PathIndex, ManyAddsRemovalsAndRenamesAgreeWithAPlainList)
{
    std::vector<std::unique_ptr<TImageItem>> items;
    for (int i = 0; i < 600; ++i)
        items.push_back(ItemAt(QStringLiteral("/f/%1.jpg").arg(i % 7 == 6 ? i - 1 : i)));
    std::vector<std::pair<QString, TImageItem*>> held;
    TPathIndex index;
    auto check = [&](const char* Step) {
        SCOPED_TRACE(Step);
        ASSERT_EQ(index.Size(), held.size());
        QString why;
        ASSERT_TRUE(index.IsSane(&why)) << why.toStdString();
        std::map<QString, std::vector<TImageItem*>> byPath;
        for (const auto& [path, item] : held)
            byPath[path].push_back(item);
        for (int i = 0; i < 700; ++i) {
            const QString path = QStringLiteral("/f/%1.jpg").arg(i);
            const auto& there = byPath[path];
            bool several = false;
            TImageItem* found = index.Find(path, &several);
            ASSERT_EQ(several, there.size() > 1) << path.toStdString();
            ASSERT_EQ(found != nullptr, !there.empty()) << path.toStdString();
            if (found) {
                ASSERT_NE(std::find(there.begin(), there.end(), found), there.end()) << path.toStdString();
            }
        }
        for (const auto& item : items) {
            const auto it =
                std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.second == item.get(); });
            ASSERT_EQ(index.Holds(item.get(), item->FileName), it != held.end()) << item->FileName.toStdString();
            ASSERT_FALSE(index.Holds(item.get(), item->FileName + "x"));
        }
    };
    auto drop = [&](TImageItem* Item) {
        index.Remove(Item, Item->FileName);
        std::erase_if(held, [&](const auto& h) { return h.second == Item; });
    };

    for (const auto& item : items) {
        index.Add(item.get());
        held.emplace_back(item->FileName, item.get());
    }
    check("all added");
    for (size_t i = 0; i < items.size(); i += 3)
        drop(items[(i * 37) % items.size()].get());
    check("a third removed");
    for (size_t i = 1; i < items.size(); i += 5) {
        TImageItem* item = items[i].get();
        const auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.second == item; });
        const QString old = item->FileName;
        item->FileName = QStringLiteral("/f/%1.jpg").arg(600 + int(i) % 100);
        index.Rename(item, old);
        if (it != held.end())
            it->first = item->FileName;
    }
    check("renamed, some onto one path");
    index.Reserve(2000);
    check("reserved");
    while (!held.empty())
        drop(held[held.size() / 2].second);
    check("all removed");
}

TEST(PathIndex, TheCoreFindsItsItemsByPathThroughAddsRemovalsAndClears)
{
    CoreFixture f;
    f.Make(1);
    f.core->ViewItems().AddItem(ItemAt("/p/a.jpg"));
    f.core->ViewItems().AddItem(ItemAt("/p/b.jpg"));
    f.core->ViewItems().AddItem(ItemAt("/p/a.jpg"));
    const TOwnedItemView all = f.core->AllItems();
    ASSERT_EQ(all.size(), 3u);
    const TImageItem* first = all[0];
    const TImageItem* b = all[1];
    const TImageItem* second = all[2];
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/b.jpg"), b);
    // Two items share a path: the first of the view.
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/a.jpg"), first);
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/c.jpg"), nullptr);

    f.core->ViewItems().RemoveItem(first);
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/a.jpg"), second);
    f.core->ViewItems().RemoveItem(second);
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/a.jpg"), nullptr);
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/b.jpg"), b);
    f.core->Clear();
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/b.jpg"), nullptr);
    EXPECT_TRUE(f.core->Rules().IsSane());
}

TEST(PathIndex, APathChangedBehindTheCoresBackBreaksARuleUntilItIsTold)
{
    CoreFixture f;
    f.Make(1);
    f.core->ViewItems().AddItem(ItemAt("/p/a.jpg"));
    f.core->ViewItems().AddItem(ItemAt("/p/b.jpg"));
    // The test stands where the core's own parts do: it changes an item the windows only read.
    TImageItem* b = TCoreTestHooks(*f.core).Writable(f.core->AllItems()[1]);

    b->FileName = "/p/c.jpg";
    QString why;
    EXPECT_FALSE(f.core->Rules().IsSane(&why));
    EXPECT_TRUE(why.contains("path index")) << why.toStdString();

    f.core->ViewItems().ItemPathChanged(*b, "/p/b.jpg");
    EXPECT_TRUE(f.core->Rules().IsSane(&why)) << why.toStdString();
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/c.jpg"), b);
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/b.jpg"), nullptr);

    // An item the view does not hold changes nothing.
    auto outside = ItemAt("/p/a.jpg");
    outside->FileName = "/p/z.jpg";
    f.core->ViewItems().ItemPathChanged(*outside, "/p/a.jpg");
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/z.jpg"), nullptr);
    EXPECT_EQ(f.core->ViewItems().FindViewItem("/p/a.jpg"), f.core->AllItems()[0]);
    EXPECT_TRUE(f.core->Rules().IsSane());
}

// The table's own check finds each kind of broken rule, and the core's check passes it on.
TEST(PathIndex, TheTablesCheckFindsEveryBrokenRule)
{
    std::vector<std::unique_ptr<TImageItem>> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(ItemAt(QStringLiteral("/p/%1.jpg").arg(i)));
    auto fresh = [&] {
        TPathIndex index;
        for (const auto& item : items)
            index.Add(item.get());
        return index;
    };
    using A = TPathIndexTestAccess;
    struct Case {
        const char* says;
        std::function<void(TPathIndex&)> breakIt;
    } cases[] = {
        {"counts", [](TPathIndex& I) { ++A::Count(I); }},
        {"more than half full", [](TPathIndex& I) { A::Count(I) = A::Slots(I).size(); }},
        {"power of two", [](TPathIndex& I) { A::Slots(I).resize(24); }},
        {"cannot be reached",
         [](TPathIndex& I) {
             // An entry moved one slot past a free slot after its home.
             auto& table = A::Slots(I);
             const size_t mask = table.size() - 1;
             for (size_t i = 0; i < table.size(); ++i)
                 if (table[i].Item && !table[(i + 1) & mask].Item && !table[(i + 2) & mask].Item) {
                     std::swap(table[i], table[(i + 2) & mask]);
                     return;
                 }
         }},
        {"twice",
         [](TPathIndex& I) {
             auto& table = A::Slots(I);
             const size_t mask = table.size() - 1;
             for (size_t i = 0; i < table.size(); ++i)
                 if (table[i].Item && !table[(i + 1) & mask].Item) {
                     table[(i + 1) & mask] = table[i];
                     ++A::Count(I);
                     return;
                 }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        TPathIndex index = fresh();
        QString why;
        ASSERT_TRUE(index.IsSane(&why)) << why.toStdString();
        c.breakIt(index);
        EXPECT_FALSE(index.IsSane(&why));
        EXPECT_TRUE(why.contains(QLatin1String(c.says))) << why.toStdString();
    }
}

// The watch's jobs: their check holds through adds, batches and drops, and finds a job that is
// not under its path or owns an item that is not its own.
TEST(WatchJobs, TheirCheckHoldsThroughTheirLifeAndFindsBrokenRules)
{
    TWatchJobs jobs;
    auto seen = ItemAt("/p/a.jpg");
    QString why;
    const int a = jobs.Add(seen.get(), nullptr, "/p/a.jpg");
    auto fresh = ItemAt("/p/b.jpg");
    TImageItem* freshItem = fresh.get();
    const int b = jobs.Add(freshItem, std::move(fresh), "/p/b.jpg");
    EXPECT_TRUE(jobs.IsSane(&why)) << why.toStdString();
    const uint64_t batch = jobs.StartBatch(jobs.TakeUndealt());
    EXPECT_TRUE(jobs.IsSane(&why)) << why.toStdString();
    jobs.Forget(seen.get());
    EXPECT_TRUE(jobs.IsSane(&why)) << why.toStdString();
    EXPECT_TRUE(jobs.Drop(b));
    jobs.EndBatch(batch);
    EXPECT_TRUE(jobs.Empty());
    EXPECT_TRUE(jobs.IsSane(&why)) << why.toStdString();
    (void)a;

    // Broken on purpose: a job's path changed behind the index of paths, an own item swapped.
    const int c = jobs.Add(nullptr, nullptr, "/p/c.jpg");
    jobs.ForID(c)->Path = "/p/other.jpg";
    EXPECT_FALSE(jobs.IsSane(&why));
    EXPECT_TRUE(why.contains("not found under its path")) << why.toStdString();
    jobs.ForID(c)->Path = "/p/c.jpg";
    auto stray = ItemAt("/p/c.jpg");
    jobs.ForID(c)->Owned = std::move(stray);
    EXPECT_FALSE(jobs.IsSane(&why));
    EXPECT_TRUE(why.contains("owns an item")) << why.toStdString();
}
