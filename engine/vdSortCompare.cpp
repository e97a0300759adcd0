/*
 * Sorts and groups the grid's items by one of the sort modes. Each item's keys are derived once
 * (MakeKeys, or a packed name prefix and a folder rank for the text modes) into entries that
 * SortPositions orders and turns into a permutation, which SortItems, SortOrder and their
 * tie-keeping forms apply; CompareItems gives the same order pair by pair. Grouping works over a
 * list already in sorted order: FindSortRuns cuts it into runs of equal group keys with captions,
 * and ApplySortRuns turns the runs into TSortGroup objects and stamps each item's group index,
 * colour and first-of-group flag.
 */
#include "vdSortCompare.h"

#include "ImageFiles.h"
#include "TextHelpers.h"
#include "vdImageItem.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// TDateTime day 0 is 1899-12-30; one day has 86,400,000 milliseconds.
constexpr double MsPerDay = 86400000.0;

// A date as whole milliseconds, so dates within the same millisecond tie and the order is
// transitive. The small bias absorbs the rounding of days * ms-per-day for whole-ms times.
int64_t DateMs(double days)
{
    // A date that is NaN or infinite gets the smallest key and so comes first in ascending order.
    if (!std::isfinite(days))
        return std::numeric_limits<int64_t>::min();
    // Half a day, 0.5, gives floor(43,200,000.01) = 43,200,000; the clamp keeps the conversion to
    // int64_t within range.
    const double ms = std::floor(days * MsPerDay + 0.01);
    constexpr double lim = 9.0e18;
    return int64_t(std::clamp(ms, -lim, lim));
}

// round(W / H x 1000), ties to even; an item without a height comes before every other.
int64_t RatioKey(int width, int height)
{
    // Every real ratio key is at least 0, so -1 puts a zero or negative height before all others.
    if (height <= 0)
        return -1;
    // 1920 x 1080 gives 1.7777... x 1000 = 1777.8, so the key is 1778.
    return int64_t(std::nearbyint(double(width) / double(height) * 1000.0));
}

// Folder part of a catalogue path, with its trailing delimiter.
QString FolderOf(const QString& fileName)
{
    const qsizetype p = fileName.lastIndexOf(QLatin1Char('/'));
    // "a/b/c.jpg" gives "a/b/"; a name without '/' has an empty folder.
    return p < 0 ? QString() : fileName.left(p + 1);
}

// The keys of one item in one mode: texts compared first, then the numbers, all ascending.
struct TSortKeys {
    QString T1;
    QString T2;
    int64_t K1 = 0;
    int64_t K2 = 0;
    int64_t K3 = 0;
};

// T is TImageItem or TSortFields (the same field names).
template <typename T> TSortKeys MakeKeys(const T& it, int mode)
{
    TSortKeys k;
    const int64_t id = it.ImageID;
    switch (mode) {
    // The custom orders sort by SortKey, with ties broken by ImageID.
    case smCustomFs:
    case smCustomXnView:
        k.K1 = it.SortKey;
        k.K2 = id;
        break;
    case smFilename:
    case smFilenameNoNum:
        k.T1 = FoldNameForSort(it.Name);
        k.K1 = id;
        break;
    // No number key here: items with equal folder and name tie.
    case smFilePath:
        k.T1 = FoldNameForSort(FolderOf(it.FileName));
        k.T2 = FoldNameForSort(it.Name);
        break;
    case smFilesize:
        k.K1 = int64_t(it.Size);
        k.K2 = id;
        break;
    case smFileExt:
        k.K1 = it.Format;
        k.K2 = id;
        break;
    case smDateCreated:
        k.K1 = DateMs(it.Created);
        k.K2 = id;
        break;
    case smDateModified:
        k.K1 = DateMs(it.Modified);
        k.K2 = id;
        break;
    case smWidth:
        k.K1 = it.Width;
        k.K2 = id;
        break;
    case smHeight:
        k.K1 = it.Height;
        k.K2 = id;
        break;
    case smRatio:
        // Equal ratios fall back to width, then height; there is no ImageID tie-break.
        k.K1 = RatioKey(it.Width, it.Height);
        k.K2 = it.Width;
        k.K3 = it.Height;
        break;
    case smMegapixels:
        k.K1 = int64_t(it.Width) * int64_t(it.Height);
        k.K2 = id;
        break;
    case smRating:
        k.K1 = it.Rating;
        k.K2 = id;
        break;
    case smColor:
        k.K1 = it.Color;
        k.K2 = id;
        break;
    case smID:
        k.K1 = id;
        break;
    case smHash:
        // Only the low 32 bits of the hash, read as signed, with no ImageID tie-break; the group
        // key uses the full hash.
        k.K1 = int32_t(uint32_t(uint64_t(it.Hash)));
        break;
    // An unknown mode leaves every key empty, so all items tie.
    default:
        break;
    }
    return k;
}

// The modes whose second key (MakeKeys' K2) is the ImageID tie-break.
bool IDIsSecondKey(int mode)
{
    // These modes hold no ImageID in K2 (the name modes keep it in K1, smID is the ID itself);
    // every other valid mode, the custom ones included, does.
    switch (mode) {
    case smFilename:
    case smFilenameNoNum:
    case smFilePath:
    case smRatio:
    case smID:
    case smHash:
        return false;
    default:
        return IsValidSortMode(mode);
    }
}

int Cmp(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int CompareKeys(const TSortKeys& a, const TSortKeys& b)
{
    // Texts decide before numbers, so the name modes order by folded name and reach the ImageID
    // only for equal names.
    if (int c = a.T1.compare(b.T1); c != 0)
        return c < 0 ? -1 : 1;
    if (int c = a.T2.compare(b.T2); c != 0)
        return c < 0 ? -1 : 1;
    if (int c = Cmp(a.K1, b.K1); c != 0)
        return c;
    if (int c = Cmp(a.K2, b.K2); c != 0)
        return c;
    return Cmp(a.K3, b.K3);
}

// round(x / step) x step with ties to even.
int64_t RoundTo(double x, double step) { return int64_t(std::nearbyint(x / step) * step); }

// The first character of a name (a surrogate pair counts as one), as a view into it.
QStringView FirstCharacterView(const QString& name)
{
    if (name.isEmpty())
        return QStringView();
    // A high surrogate that ends the string is taken alone.
    const int n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return QStringView(name).left(n);
}

QString FirstCharacter(const QString& name) { return FirstCharacterView(name).toString(); }

// The ASCII fold of one UTF-16 unit, as FoldNameForSort does it.
inline char16_t FoldUnit(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// FoldNameForSort(a).compare(FoldNameForSort(b)) without making the folded copies.
int CompareFolded(const QString& a, const QString& b)
{
    // Units are compared after folding; when one text is a prefix of the other, the shorter comes
    // first.
    const qsizetype m = std::min(a.size(), b.size());
    const char16_t* x = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.constData());
    for (qsizetype i = 0; i < m; ++i) {
        const char16_t p = FoldUnit(x[i]), q = FoldUnit(y[i]);
        if (p != q)
            return p < q ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The sort of SortItems, over n items that item(i) gives: the positions in sorted order. Keys are
// computed once per item; file names are compared folded where they stand (no copies: item(i)
// stays put while the sort runs).
template <typename GetItem>
std::vector<int> SortPositions(size_t n, const GetItem& item, int mode, bool descending, bool keepTies = false)
{
    // The identity permutation, returned unchanged for an invalid mode or fewer than two items.
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = int(i);
    if (!IsValidSortMode(mode) || n < 2)
        return order;
    // Descending has no effect on the custom orders or aspect ratio (SortModeReverses).
    const bool reverse = descending && SortModeReverses(mode);
    const bool names = mode == smFilename || mode == smFilenameNoNum;
    const bool folderThenName = mode == smFilePath;
    const bool byText = names || folderThenName;

    // One entry per item: the numeric keys, the packed prefix P, a pointer to the name in the text
    // modes, and the item's original position.
    struct Entry {
        int64_t K1, K2, K3;
        uint64_t P;
        const QString* Text;
        int Position;
    };
    std::vector<Entry> entries(n);
    if (byText) {
        for (size_t i = 0; i < n; ++i) {
            const auto& it = item(i);
            // The name modes break ties by ImageID unless ties are kept; the file-path mode gets
            // its folder rank in K1 below. Text points into the item, so item(i) must return a
            // reference that stays valid for the whole sort.
            entries[i] = Entry{names && !keepTies ? int64_t(it.ImageID) : 0, 0, 0, 0, &it.Name, int(i)};
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const TSortKeys k = MakeKeys(item(i), mode);
            entries[i] = Entry{k.K1, k.K2, k.K3, 0, nullptr, int(i)};
            // Keeping ties drops the ImageID tie-break, so equal keys are left in input order by
            // the stable sort.
            if (keepTies && IDIsSecondKey(mode))
                entries[i].K2 = 0;
        }
    }

    if (folderThenName) {
        // Few folders, many files: each folder text is ranked once, then compared as a number.
        std::vector<QString> folderOf(n);
        std::unordered_map<QString, int64_t> rank;
        for (size_t i = 0; i < n; ++i) {
            folderOf[i] = FoldNameForSort(FolderOf(item(i).FileName));
            rank.emplace(folderOf[i], 0);
        }
        std::vector<QString> folders;
        folders.reserve(rank.size());
        for (const auto& [folder, r] : rank)
            folders.push_back(folder);
        std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
        for (size_t i = 0; i < folders.size(); ++i)
            rank[folders[i]] = int64_t(i);
        for (size_t i = 0; i < n; ++i)
            entries[i].K1 = rank[folderOf[i]];
    }
    if (byText) {
        // The length of the prefix all file names share (folded), then four folded UTF-16 units
        // after it, packed so that comparing the numbers compares the texts there (an ended text
        // packs 0: shorter first). Equal packs fall back to the texts.
        const QString& first = *entries[0].Text;
        // common shrinks to the longest folded prefix shared by every name; it starts at the first
        // name's length and never exceeds any name's length.
        qsizetype common = first.size();
        for (const Entry& e : entries) {
            const QString& t = *e.Text;
            qsizetype i = 0;
            const qsizetype m = std::min(common, t.size());
            while (i < m && FoldUnit(t.at(i).unicode()) == FoldUnit(first.at(i).unicode()))
                ++i;
            common = i;
        }
        for (Entry& e : entries) {
            uint64_t p = 0;
            for (qsizetype i = 0; i < 4; ++i) {
                const qsizetype j = common + i;
                // Four 16-bit units, the first in the highest bits. For "IMG_0012" and "IMG_0107"
                // the shared prefix is "IMG_0" (5 units) and the packs begin 0x0030 against
                // 0x0031, so the first sorts first without a text comparison.
                p = (p << 16) | (j < e.Text->size() ? FoldUnit(e.Text->at(j).unicode()) : 0u);
            }
            e.P = p;
        }
    }

    auto cmp = [folderThenName, byText](const Entry& x, const Entry& y) {
        // In the file-path mode the folder rank decides first.
        if (folderThenName && x.K1 != y.K1)
            return x.K1 < y.K1 ? -1 : 1;
        if (byText) {
            if (x.P != y.P)
                return x.P < y.P ? -1 : 1;
            const int c = CompareFolded(*x.Text, *y.Text);
            // Equal names in the same folder tie in the file-path mode; the name modes go on to
            // the ImageID in K1.
            if (c != 0 || folderThenName)
                return c;
        }
        if (x.K1 != y.K1)
            return x.K1 < y.K1 ? -1 : 1;
        if (x.K2 != y.K2)
            return x.K2 < y.K2 ? -1 : 1;
        return x.K3 < y.K3 ? -1 : (x.K3 > y.K3 ? 1 : 0);
    };
    // A list that is in order already (a folder read from the catalogue in name order) is
    // found so in one pass.
    auto sortBy = [&entries, keepTies](const auto& less) {
        // A list already in order costs one pass and is left as it stands.
        if (std::is_sorted(entries.begin(), entries.end(), less))
            return;
        // stable_sort keeps equal entries in input order, which the tie-keeping sorts depend on;
        // std::sort does not.
        if (keepTies)
            std::stable_sort(entries.begin(), entries.end(), less);
        else
            std::sort(entries.begin(), entries.end(), less);
    };
    // Descending flips the whole comparator, so the ImageID tie-break is reversed too: higher IDs
    // come first among equal keys.
    if (reverse)
        sortBy([&cmp](const Entry& x, const Entry& y) { return cmp(x, y) > 0; });
    else
        sortBy([&cmp](const Entry& x, const Entry& y) { return cmp(x, y) < 0; });
    // order[i] is the original position of the item that belongs in place i.
    for (size_t i = 0; i < n; ++i)
        order[i] = entries[i].Position;
    return order;
}

// Declared here so that SortGroupKey below can call it before its definition.
template <typename T> TSortGroupKey GroupKeyOf(const T& it, int mode);

} // namespace

// Copies every field the sort and the grouping read, so the copy can be worked on away from the
// GUI thread.
TSortFields::TSortFields(const TImageItem& Item)
    : Name(Item.Name), FileName(Item.FileName), Size(Item.Size), Hash(Item.Hash), Created(Item.Created),
      Modified(Item.Modified), ImageID(Item.ImageID), Width(Item.Width), Height(Item.Height), SortKey(Item.SortKey),
      Format(Item.Format), Rating(Item.Rating), Color(Item.Color)
{
}

std::vector<int> SortOrder(std::span<const TSortFields> fields, int mode, bool descending)
{
    return SortPositions(fields.size(), [&](size_t i) -> const TSortFields& { return fields[i]; }, mode, descending);
}

int CompareNamesForSort(const QString& a, const QString& b) { return CompareFolded(a, b); }

std::vector<int> SortOrderKeepingTies(std::span<const TSortFields> fields, int mode, bool descending)
{
    return SortPositions(
        fields.size(), [&](size_t i) -> const TSortFields& { return fields[i]; }, mode, descending, true);
}

void SortItemsKeepingTies(std::span<TImageItem*> items, int mode, bool descending)
{
    if (!IsValidSortMode(mode) || items.size() < 2)
        return;
    const std::vector<int> order = SortPositions(
        items.size(), [&](size_t i) -> const TImageItem& { return *items[i]; }, mode, descending, true);
    std::vector<TImageItem*> sorted(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = items[size_t(order[i])];
    // The permutation is applied through a temporary copy because items is rearranged in place.
    std::copy(sorted.begin(), sorted.end(), items.begin());
}

QString FoldNameForSort(const QString& name)
{
    // Share the text when there is nothing to fold.
    if (std::none_of(name.cbegin(), name.cend(),
                     [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); }))
        return name;
    // Only ASCII lowercase changes; other letters, accented ones among them, keep their case.
    QString out = name;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

int CompareItems(const TImageItem& a, const TImageItem& b, int mode, bool descending)
{
    if (!IsValidSortMode(mode))
        return 0;
    // Keys are made for both items on every call, unlike SortPositions; the order is the same,
    // with folder and name compared as folded texts.
    const int c = CompareKeys(MakeKeys(a, mode), MakeKeys(b, mode));
    return descending && SortModeReverses(mode) ? -c : c;
}

TItemComparer MakeComparer(int mode, const bool& descending)
{
    // descending is captured by reference, so the bool it refers to must outlive the comparer.
    return
        [mode, &descending](const TImageItem& a, const TImageItem& b) { return CompareItems(a, b, mode, descending); };
}

void SortItems(std::span<TImageItem*> items, int mode, bool descending)
{
    if (!IsValidSortMode(mode) || items.size() < 2)
        return;
    const std::vector<int> order =
        SortPositions(items.size(), [&](size_t i) -> const TImageItem& { return *items[i]; }, mode, descending);
    std::vector<TImageItem*> sorted(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = items[size_t(order[i])];
    std::copy(sorted.begin(), sorted.end(), items.begin());
}

TSortGroupKey SortGroupKey(const TImageItem& it, int mode) { return GroupKeyOf(it, mode); }

TSortGroupKey SortGroupKey(const TSortFields& it, int mode) { return GroupKeyOf(it, mode); }

namespace {

template <typename T> TSortGroupKey GroupKeyOf(const T& it, int mode)
{
    switch (mode) {
    case smFilename:
    case smFilenameNoNum:
        // The group is the first character lowercased by Qt's Unicode rule, not the ASCII fold the
        // sort uses.
        return FirstCharacter(it.Name).toLower();
    case smFilePath:
        // The folder text is not folded here, so folders that differ only in case form separate
        // groups.
        return FolderOf(it.FileName);
    case smFilesize: {
        const double size = double(it.Size);
        // Sizes above 972,799 bytes round to whole MiB and smaller ones to 100 KiB steps: 500,000
        // gives 512,000 and 2,000,000 gives 2,097,152.
        return size > 972799.0 ? RoundTo(size, 1048576.0) : RoundTo(size, 102400.0);
    }
    case smFileExt:
        return int64_t(it.Format);
    case smDateCreated:
        // The whole day number; a non-finite date groups with day 0.
        return std::isfinite(it.Created) ? int64_t(std::floor(it.Created)) : int64_t(0);
    case smDateModified: {
        const double d = std::isfinite(it.Modified) ? std::floor(it.Modified) : 0.0;
        // The day count is clamped before it is added to the day 0 base, and the key is the month
        // and year as text.
        const QDate date = QDate(1899, 12, 30).addDays(int64_t(std::clamp(d, -1.0e7, 1.0e7)));
        return QStringLiteral("%1/%2").arg(date.month()).arg(date.year());
    }
    case smWidth:
        return RoundTo(it.Width, 100.0);
    case smHeight:
        return RoundTo(it.Height, 100.0);
    case smRatio: {
        const int64_t ratio = RatioKey(it.Width, it.Height);
        // A ratio key of 1778 groups at 1800; an item without a height groups at 0.
        return ratio < 0 ? int64_t(0) : RoundTo(double(ratio), 100.0);
    }
    case smMegapixels:
        // 1920 x 1080 = 2,073,600 pixels gives 2.
        return int64_t(std::nearbyint(double(it.Width) * double(it.Height) / 1000000.0));
    case smRating:
        return int64_t(it.Rating);
    case smColor:
        return int64_t(it.Color);
    case smID:
        return int64_t(it.ImageID);
    case smHash:
        // The full 64-bit hash, so only identical hashes share a group.
        return int64_t(it.Hash);
    default:
        return int64_t(0);
    }
}

} // namespace

QString SortGroupCaption(const TSortGroupKey& key, int mode)
{
    // n reads as 0 for a text key; a numeric key gives its decimal text.
    const int64_t n = std::holds_alternative<int64_t>(key) ? std::get<int64_t>(key) : 0;
    const QString text = std::holds_alternative<QString>(key) ? std::get<QString>(key) : QString::number(n);
    switch (mode) {
    case smFilename:
    case smFilenameNoNum:
        // The caption shows the key in upper case.
        return QStringLiteral("Filenames: ") + text.toUpper();
    case smFilePath:
        return text;
    case smFilesize:
        return QStringLiteral("Filesizes: ~") + FormatByteSize(n);
    case smFileExt:
        switch (n) {
        case ifBMP:
            return QStringLiteral("Format: BMP");
        case ifGIF:
            return QStringLiteral("Format: GIF");
        case ifJPEG:
            return QStringLiteral("Format: JPEG");
        case ifPNG:
            return QStringLiteral("Format: PNG");
        default:
            // Any other format code is shown as unknown.
            return QStringLiteral("Format: ???");
        }
    case smDateCreated:
        // The day number is clamped as for the modified date and shown in the locale's short date
        // format.
        return QStringLiteral("Created: ") +
               QLocale().toString(QDate(1899, 12, 30).addDays(std::clamp<int64_t>(n, -10000000, 10000000)),
                                  QLocale::ShortFormat);
    case smDateModified:
        return QStringLiteral("Modified: ") + text;
    case smWidth:
        return QStringLiteral("Width: ~") + text;
    case smHeight:
        return QStringLiteral("Height: ~") + text;
    case smRatio:
        return QStringLiteral("Ratio: ~") + text;
    case smMegapixels:
        // A group key of 0 megapixels reads as less than one.
        return n < 1 ? QStringLiteral("Megapixels: < 1") : QStringLiteral("Megapixels: ~") + text;
    case smRating:
        return QStringLiteral("Rating: ") + text;
    case smColor:
        return QStringLiteral("Color: ") + text;
    case smHash:
        // The hash as unsigned upper-case hex, padded with zeros to at least eight digits.
        return QStringLiteral("Identical: ") +
               QString::number(uint64_t(n), 16).toUpper().rightJustified(8, QLatin1Char('0'));
    // The custom modes get no caption.
    default:
        return QString();
    }
}

TColor32 HSVToColor32(double H, double S, double V)
{
    // Each channel is 255 x v, rounded and clamped to 0..255.
    auto ch = [](double v) { return uint8_t(std::clamp(std::nearbyint(255.0 * v), 0.0, 255.0)); };
    // Zero saturation gives a grey of value V.
    if (S == 0.0) {
        const uint8_t g = ch(V);
        return Color32(g, g, g);
    }
    // H is scaled to six sectors and f is the position within one. H=0, S=1, V=1 gives sector 0
    // with t = p = 0: pure red, (255, 0, 0).
    const double h = H * 6.0;
    const double i = std::floor(h);
    const double f = h - i;
    const double p = V * (1.0 - S);
    const double q = V * (1.0 - S * f);
    const double t = V * (1.0 - S * (1.0 - f));
    double r, g, b;
    switch (int(i)) {
    case 0:
        r = V, g = t, b = p;
        break;
    case 1:
        r = q, g = V, b = p;
        break;
    case 2:
        r = p, g = V, b = t;
        break;
    case 3:
        r = p, g = q, b = V;
        break;
    case 4:
        r = t, g = p, b = V;
        break;
    default:
        r = V, g = p, b = q;
        break;
    }
    return Color32(ch(r), ch(g), ch(b));
}

std::vector<TSortRun> FindSortRuns(std::span<const TSortFields* const> sorted, int mode)
{
    std::vector<TSortRun> runs;
    // The custom orders and invalid modes produce no runs.
    if (mode < smFilename || mode > SortModeMax)
        return runs;
    // An unhashed item is identical to nothing: it never joins or opens a shared run.
    bool open = false;
    TSortGroupKey previous;
    // The name modes' key follows from the first character alone: while it repeats, so does the key.
    const bool byFirst = mode == smFilename || mode == smFilenameNoNum;
    QStringView previousFirst;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const TSortFields& it = *sorted[i];
        if (byFirst) {
            const QStringView first = FirstCharacterView(it.Name);
            // A repeated first character means a repeated key, so the run grows without building
            // the key; previousFirst is a view into the previous name, so sorted must stay alive
            // meanwhile.
            if (i > 0 && open && first == previousFirst) {
                ++runs.back().Count;
                continue;
            }
            previousFirst = first;
        }
        TSortGroupKey key = SortGroupKey(it, mode);
        const bool unhashed = mode == smHash && it.Hash == 0;
        // A new run starts at the first item, at each unhashed item, at each change of key, and
        // right after an unhashed item (open is false then), so an unhashed item never shares its
        // run.
        if (i == 0 || unhashed || key != previous || !open) {
            TSortRun run;
            run.Key = key;
            run.Caption = SortGroupCaption(key, mode);
            run.First = int(i);
            run.Count = 1;
            runs.push_back(std::move(run));
            open = !unhashed;
        } else {
            ++runs.back().Count;
        }
        previous = std::move(key);
    }
    return runs;
}

bool ApplySortRuns(std::span<TImageItem* const> visibleItems, bool haveItems, int mode, bool colorize,
                   const TRandomFn& random, const std::vector<TSortRun>& runs,
                   std::vector<std::unique_ptr<TSortGroup>>& groups)
{
    if (!haveItems)
        return false;
    groups.clear();
    const bool grouping = mode >= smFilename && mode <= SortModeMax;
    // The first hue is drawn in every case, before the mode is checked, and lies in [0, 0.8).
    double hue = random(800) / 1000.0;
    if (!grouping) {
        if (!visibleItems.empty()) {
            TImageItem* it = visibleItems[0];
            it->GroupColor = 0;
            it->FirstOfGroup = false;
            it->GroupIndex = -1;
            return false;
        }
        return true;
    }
    auto clearAll = [&] {
        groups.clear();
        for (TImageItem* it : visibleItems) {
            it->GroupColor = 0;
            it->FirstOfGroup = false;
            it->GroupIndex = -1;
        }
    };
    // With a single run or none, no group is kept and every item's group fields are cleared.
    if (runs.size() <= 1) {
        clearAll();
        return true;
    }
    TColor32 color = 0;
    groups.reserve(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        const TSortRun& run = runs[r];
        if (colorize) {
            // Each group's hue moves on by 0.3 to 0.7 and wraps into 0..1; saturation 0.2..0.4 and
            // value 0.8..1 give pale colours. Without colorize every colour stays 0.
            hue += 0.3 + random(400) / 1000.0;
            const double s = 0.2 + random(200) / 1000.0;
            const double v = 0.8 + random(200) / 1000.0;
            color = HSVToColor32(hue - std::floor(hue), s, v);
        }
        auto group = std::make_unique<TSortGroup>();
        group->Key = run.Key;
        group->Color = color;
        // run.First and run.Count index visibleItems directly, so the runs must have been found
        // over this same list in this order.
        group->FirstItem = visibleItems[size_t(run.First)];
        group->Count = run.Count;
        group->Caption = run.Caption;
        groups.push_back(std::move(group));
        for (int j = 0; j < run.Count; ++j) {
            TImageItem* it = visibleItems[size_t(run.First + j)];
            it->GroupColor = color;
            it->FirstOfGroup = j == 0;
            it->GroupIndex = int(r);
        }
    }
    // In the hash mode a group of one is an image identical to no other, and it is dropped from
    // groups.
    if (mode == smHash)
        std::erase_if(groups, [](const std::unique_ptr<TSortGroup>& g) { return g->Count == 1; });
    return true;
}

bool BuildSortGroups(std::span<TImageItem* const> visibleItems, bool haveItems, int mode, bool colorize,
                     const TRandomFn& random, std::vector<std::unique_ptr<TSortGroup>>& groups)
{
    if (!haveItems)
        return false;
    std::vector<TSortFields> fields;
    std::vector<const TSortFields*> sorted;
    // Only grouping modes copy fields; for any other mode FindSortRuns gets an empty list and
    // returns no runs.
    if (mode >= smFilename && mode <= SortModeMax) {
        fields.reserve(visibleItems.size());
        for (const TImageItem* it : visibleItems)
            fields.emplace_back(*it);
        sorted.reserve(fields.size());
        // The pointers are taken after all fields are in place, so no growth can move them, and
        // fields stays alive through FindSortRuns, which keeps views into its names.
        for (const TSortFields& f : fields)
            sorted.push_back(&f);
    }
    return ApplySortRuns(visibleItems, haveItems, mode, colorize, random, FindSortRuns(sorted, mode), groups);
}
