/*
 * Keeps the view's items in one flat table probed in line: Add, Remove and Rename hash the path
 * with HashOf, Insert and SlotOf start at the hash's low bits and step one slot at a time until a
 * free slot, and Erase shifts later entries back so that no probe run is broken. Insert doubles
 * the table through Rehash before it would pass half full, and Reserve grows it once ahead of a
 * load. SlotOf matches an entry by item pointer and hash only, while Find also compares FileName.
 * IsSane and RunIsSane check the table's rules for the debug asserts and the tests.
 */
#include "vdPathIndex.h"

#include "vdImageItem.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

uint64_t TPathIndex::HashOf(const QString& Path)
{
    // Eight bytes of UTF-16 at a time, mixed so that paths differing only near their end (files
    // of one folder) still spread over the low bits the table uses.
    const auto* p = reinterpret_cast<const unsigned char*>(Path.constData());
    // The byte count of the UTF-16 text: a 5-character path is 10 bytes, so one 8-byte round and
    // then a 2-byte tail padded with zeros.
    size_t bytes = size_t(Path.size()) * sizeof(QChar);
    // Mixing the length in keeps a zero-padded tail apart from a path that really ends in zero
    // bytes.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes;
    for (; bytes >= 8; bytes -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = std::rotl((h ^ w) * 0xBF58476D1CE4E5B9ull, 31);
    }
    if (bytes) {
        uint64_t w = 0;
        std::memcpy(&w, p, bytes);
        h = std::rotl((h ^ w) * 0xBF58476D1CE4E5B9ull, 31);
    }
    // Spreads the high bits into the low ones, since the table uses only hash & mask.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

void TPathIndex::Reserve(size_t Count)
{
    // The smallest power of two, at least 16, that holds Count at most half full: Count 100 gives
    // 256. The table never shrinks here.
    size_t want = 16;
    while (want < Count * 2)
        want *= 2;
    if (want > slots_.size())
        Rehash(want);
}

void TPathIndex::Clear()
{
    // Assigning an empty vector releases the storage; a size of zero is one of the table's allowed
    // states.
    slots_ = {};
    count_ = 0;
}

void TPathIndex::Rehash(size_t Slots)
{
    // Every entry finds a new home, because the home slot depends on the mask and so on the
    // table's size.
    std::vector<TSlot> old = std::exchange(slots_, std::vector<TSlot>(Slots));
    const size_t mask = Slots - 1;
    for (TSlot& s : old) {
        if (!s.Item)
            continue;
        size_t i = size_t(s.Hash) & mask;
        while (slots_[i].Item)
            i = (i + 1) & mask;
        slots_[i] = std::move(s);
    }
    assert(IsSane());
}

void TPathIndex::Insert(TImageItem* Item, uint64_t Hash)
{
    // Grows before the table would pass half full: with 16 slots and 8 entries, (8+1)*2 = 18 > 16,
    // so the ninth insert first doubles to 32. An empty table starts at 16.
    if ((count_ + 1) * 2 > slots_.size())
        Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    size_t i = size_t(Hash) & mask;
    // A table at most half full always has a free slot, so this loop ends.
    while (slots_[i].Item)
        i = (i + 1) & mask;
    slots_[i] = TSlot{Hash, Item};
    ++count_;
}

size_t TPathIndex::SlotOf(const TImageItem* Item, uint64_t Hash) const
{
    if (slots_.empty())
        return 0;
    const size_t mask = slots_.size() - 1;
    for (size_t i = size_t(Hash) & mask; slots_[i].Item; i = (i + 1) & mask)
        if (slots_[i].Item == Item && slots_[i].Hash == Hash)
            return i;
    // The probe stops at the first free slot, since every entry is reached without crossing one.
    return slots_.size();
}

void TPathIndex::Erase(size_t At)
{
    // Later entries of the run move back into the hole, so that no probe stops short of them.
    const size_t mask = slots_.size() - 1;
    size_t hole = At;
    for (size_t i = (At + 1) & mask; slots_[i].Item; i = (i + 1) & mask) {
        const size_t home = size_t(slots_[i].Hash) & mask;
        // The entry may fill the hole when its home does not lie cyclically within (hole, i].
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            slots_[hole] = std::move(slots_[i]);
            hole = i;
        }
    }
    slots_[hole] = TSlot{};
    --count_;
    // Only the run around the final hole is checked, not the whole table.
    assert(RunIsSane((hole + 1) & mask));
}

void TPathIndex::Add(TImageItem* Item)
{
    if (Item)
        Insert(Item, HashOf(Item->FileName));
}

void TPathIndex::Remove(TImageItem* Item, const QString& Path)
{
    const uint64_t hash = HashOf(Path);
    // SlotOf runs again after each Erase because shifting moves entries; the loop drops every
    // entry of Item under that hash.
    for (size_t at; (at = SlotOf(Item, hash)) < slots_.size();)
        Erase(at);
}

void TPathIndex::Rename(TImageItem* Item, const QString& OldPath)
{
    if (!Item || OldPath == Item->FileName)
        return;
    const size_t at = SlotOf(Item, HashOf(OldPath));
    if (at == slots_.size())
        return;
    Erase(at);
    Add(Item);
}

TImageItem* TPathIndex::Find(const QString& Path, bool* Several) const
{
    if (Several)
        *Several = false;
    if (slots_.empty())
        return nullptr;
    const uint64_t hash = HashOf(Path);
    const size_t mask = slots_.size() - 1;
    TImageItem* found = nullptr;
    for (size_t i = size_t(hash) & mask; slots_[i].Item; i = (i + 1) & mask) {
        // Hashes are compared first to spare most text comparisons; an equal hash alone does not
        // prove the same path.
        if (slots_[i].Hash != hash || slots_[i].Item->FileName != Path)
            continue;
        if (found) {
            if (Several)
                *Several = true;
            break;
        }
        found = slots_[i].Item;
        // Without Several the first match is enough; with it, the probe goes on to look for a
        // second.
        if (!Several)
            break;
    }
    return found;
}

bool TPathIndex::Holds(const TImageItem* Item, const QString& Path) const
{
    return Item && SlotOf(Item, HashOf(Path)) < slots_.size();
}

TImageItem* TPathIndex::Held(const TImageItem* Item) const
{
    if (!Item)
        return nullptr;
    const size_t at = SlotOf(Item, HashOf(Item->FileName));
    return at < slots_.size() ? slots_[at].Item : nullptr;
}

bool TPathIndex::RunIsSane(size_t At) const
{
    if (slots_.empty())
        return true;
    const size_t mask = slots_.size() - 1;
    // Back to the run's start, then every entry of the run: no free slot between home and entry.
    size_t start = At;
    // The step bound stops the walk back on a table with no free slot.
    for (size_t steps = 0; slots_[(start - 1) & mask].Item && steps < slots_.size(); ++steps)
        start = (start - 1) & mask;
    for (size_t i = start; slots_[i].Item; i = (i + 1) & mask) {
        for (size_t j = size_t(slots_[i].Hash) & mask; j != i; j = (j + 1) & mask)
            if (!slots_[j].Item)
                return false;
        // Stops once the run has wrapped all the way round to its start.
        if (((i + 1) & mask) == start)
            break;
    }
    return true;
}

bool TPathIndex::IsSane(QString* Why) const
{
    auto fail = [Why](const QString& Text) {
        if (Why)
            *Why = Text;
        return false;
    };
    if (slots_.empty())
        return count_ == 0 ? true : fail(QStringLiteral("the path index counts %1 entries in no table").arg(count_));
    // The mask arithmetic (hash & (size - 1)) needs a power of two.
    if (slots_.size() < 16 || !std::has_single_bit(slots_.size()))
        return fail(QStringLiteral("the path index's table has %1 slots, not a power of two of at least 16")
                        .arg(slots_.size()));
    if (count_ * 2 > slots_.size())
        return fail(QStringLiteral("the path index's table is more than half full"));
    const size_t mask = slots_.size() - 1;
    size_t entries = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const TSlot& slot = slots_[i];
        if (!slot.Item)
            continue;
        ++entries;
        // The probe from its home slot reaches it without a free slot, and meets no twin of it.
        for (size_t j = size_t(slot.Hash) & mask; j != i; j = (j + 1) & mask) {
            if (!slots_[j].Item)
                return fail(QStringLiteral("the path index's entry for %1 cannot be reached from its home slot")
                                .arg(slot.Item->FileName));
            if (slots_[j].Item == slot.Item && slots_[j].Hash == slot.Hash)
                return fail(QStringLiteral("the path index holds %1 twice").arg(slot.Item->FileName));
        }
    }
    if (entries != count_)
        return fail(QStringLiteral("the path index counts %1 entries but holds %2").arg(count_).arg(entries));
    return true;
}
