#include "vdPathIndex.h"

#include "vdImageItem.h"

#include <bit>
#include <cstring>
#include <utility>

uint64_t TPathIndex::HashOf(const QString& Path)
{
    // Eight bytes of UTF-16 at a time, mixed so that paths differing only near their end (files
    // of one folder) still spread over the low bits the table uses.
    const auto* p = reinterpret_cast<const unsigned char*>(Path.constData());
    size_t bytes = size_t(Path.size()) * sizeof(QChar);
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
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

void TPathIndex::Reserve(size_t Count)
{
    size_t want = 16;
    while (want < Count * 2)
        want *= 2;
    if (want > slots_.size())
        Rehash(want);
}

void TPathIndex::Clear()
{
    slots_ = {};
    count_ = 0;
}

void TPathIndex::Rehash(size_t Slots)
{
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
}

void TPathIndex::Insert(TImageItem* Item, uint64_t Hash)
{
    if ((count_ + 1) * 2 > slots_.size())
        Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    size_t i = size_t(Hash) & mask;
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
}

void TPathIndex::Add(TImageItem* Item)
{
    if (Item)
        Insert(Item, HashOf(Item->FileName));
}

void TPathIndex::Remove(TImageItem* Item, const QString& Path)
{
    const uint64_t hash = HashOf(Path);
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
        if (slots_[i].Hash != hash || slots_[i].Item->FileName != Path)
            continue;
        if (found) {
            if (Several)
                *Several = true;
            break;
        }
        found = slots_[i].Item;
        if (!Several)
            break;
    }
    return found;
}

bool TPathIndex::Holds(const TImageItem* Item, const QString& Path) const
{
    return Item && SlotOf(Item, HashOf(Path)) < slots_.size();
}
