#include "ExifRewrite.h"

#include <algorithm>
#include <array>

namespace {

// Bytes per value of a TIFF field type; 0 for a type no reader knows.
uint64_t TypeSize(uint16_t Type)
{
    switch (Type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
        return 1;
    case 3:  // SHORT
    case 8:  // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default:
        return 0;
    }
}

enum class TIfdKind { Main, Exif, Gps, Interop };

struct TRange {
    uint64_t Begin, End;
};

class TExifRewriter {
public:
    TExifRewriter(const uint8_t* Data, size_t Size, bool ResetOrientation)
        : b_(Data, Data + Size), resetOrientation_(ResetOrientation)
    {
    }

    bool Run(int Width, int Height, std::vector<uint8_t>& Out)
    {
        if (b_.size() < 8)
            return false;
        if (b_[0] == 'I' && b_[1] == 'I')
            le_ = true;
        else if (b_[0] == 'M' && b_[1] == 'M')
            le_ = false;
        else
            return false;
        if (U16(2) != 42)
            return false;
        width_ = Width;
        height_ = Height;
        kept_.push_back({0, 8});
        // IFD1 (the thumbnail) is not followed: IFD0 ends the chain, and what only IFD1 referred
        // to is wiped with everything else nobody refers to.
        if (!CleanIfd(U32(4), TIfdKind::Main))
            return false;
        std::vector<bool> Keep(b_.size(), false);
        uint64_t End = 0;
        for (const TRange& R : kept_) {
            std::fill(Keep.begin() + long(R.Begin), Keep.begin() + long(R.End), true);
            End = std::max(End, R.End);
        }
        for (size_t i = 0; i < b_.size(); ++i)
            if (!Keep[i])
                b_[i] = 0;
        b_.resize(size_t(End));
        if (b_.size() > EXIF_MAX_BLOCK)
            return false;
        Out = std::move(b_);
        return true;
    }

private:
    std::vector<uint8_t> b_;
    bool le_ = true;
    bool resetOrientation_ = true;
    int width_ = 0, height_ = 0;
    std::vector<TRange> tables_;
    std::vector<TRange> kept_;

    bool Fits(uint64_t Begin, uint64_t Length) const { return Begin <= b_.size() && Length <= b_.size() - Begin; }

    uint16_t U16(size_t P) const
    {
        return le_ ? uint16_t(b_[P] | (b_[P + 1] << 8)) : uint16_t((b_[P] << 8) | b_[P + 1]);
    }
    uint32_t U32(size_t P) const
    {
        return le_ ? uint32_t(U16(P)) | (uint32_t(U16(P + 2)) << 16) : (uint32_t(U16(P)) << 16) | U16(P + 2);
    }
    void Put16(uint8_t* P, uint16_t V) const
    {
        P[le_ ? 0 : 1] = uint8_t(V);
        P[le_ ? 1 : 0] = uint8_t(V >> 8);
    }
    void Put32(uint8_t* P, uint32_t V) const
    {
        Put16(P + (le_ ? 0 : 2), uint16_t(V));
        Put16(P + (le_ ? 2 : 0), uint16_t(V >> 16));
    }

    // Which directory a pointer entry of a Kind directory leads to.
    static bool PointerTag(TIfdKind Kind, uint16_t Tag, TIfdKind& Child)
    {
        if (Kind == TIfdKind::Main && Tag == EXIF_TAG_EXIF_IFD)
            Child = TIfdKind::Exif;
        else if (Kind == TIfdKind::Main && Tag == EXIF_TAG_GPS_IFD)
            Child = TIfdKind::Gps;
        else if (Kind == TIfdKind::Exif && Tag == EXIF_TAG_INTEROP_IFD)
            Child = TIfdKind::Interop;
        else
            return false;
        return true;
    }

    // Tags of IFD0 that point at picture data of their own (strips, tiles, a JPEG, sub-images):
    // the old pixels, not metadata.
    static bool PictureDataTag(uint16_t Tag)
    {
        switch (Tag) {
        case 0x0111: // StripOffsets
        case 0x0117: // StripByteCounts
        case 0x0144: // TileOffsets
        case 0x0145: // TileByteCounts
        case 0x014A: // SubIFDs
        case 0x0201: // JPEGInterchangeFormat
        case 0x0202: // JPEGInterchangeFormatLength
            return true;
        default:
            return false;
        }
    }

    // Cleans the directory at Offset in place (its entries compacted, its chain ended); false when
    // its table does not lie wholly in the block or overlaps the header or a table already seen.
    bool CleanIfd(uint32_t Offset, TIfdKind Kind)
    {
        if (Offset < 8 || !Fits(Offset, 2))
            return false;
        const uint16_t Count = U16(Offset);
        const uint64_t TableSize = 2 + 12 * uint64_t(Count) + 4;
        if (!Fits(Offset, TableSize))
            return false;
        const TRange Table{Offset, Offset + TableSize};
        for (const TRange& T : tables_)
            if (Table.Begin < T.End && T.Begin < Table.End)
                return false;
        tables_.push_back(Table);

        std::vector<std::array<uint8_t, 12>> Entries;
        Entries.reserve(Count);
        for (uint16_t i = 0; i < Count; ++i) {
            const size_t At = size_t(Offset) + 2 + 12 * size_t(i);
            std::array<uint8_t, 12> E;
            std::copy(b_.begin() + long(At), b_.begin() + long(At) + 12, E.begin());
            const uint16_t Tag = U16(At);
            const uint16_t Type = U16(At + 2);
            const uint32_t N = U32(At + 4);
            const uint32_t Value = U32(At + 8);
            if (Kind == TIfdKind::Main && Tag == EXIF_TAG_ORIENTATION && resetOrientation_) {
                // The picture is written upright: SHORT 1, whatever the entry held.
                E.fill(0);
                Put16(&E[0], Tag);
                Put16(&E[2], 3);
                Put32(&E[4], 1);
                Put16(&E[8], 1);
                Entries.push_back(E);
                continue;
            }
            const uint64_t Unit = TypeSize(Type);
            if (Unit == 0)
                continue;
            const uint64_t Bytes = Unit * N;
            if (Bytes > 4 && (Value < 8 || !Fits(Value, Bytes)))
                continue;
            if (Kind == TIfdKind::Main && PictureDataTag(Tag))
                continue;
            TIfdKind Child;
            if (PointerTag(Kind, Tag, Child)) {
                if ((Type != 4 && Type != 13) || N != 1 || !CleanIfd(Value, Child))
                    continue;
            } else if (Kind == TIfdKind::Exif && (Tag == EXIF_TAG_PIXEL_X || Tag == EXIF_TAG_PIXEL_Y) && N == 1 &&
                       (Type == 3 || Type == 4)) {
                const int Pixels = Tag == EXIF_TAG_PIXEL_X ? width_ : height_;
                if (Pixels > 0) {
                    E.fill(0);
                    Put16(&E[0], Tag);
                    Put16(&E[2], Pixels <= 0xFFFF ? 3 : 4);
                    Put32(&E[4], 1);
                    if (Pixels <= 0xFFFF)
                        Put16(&E[8], uint16_t(Pixels));
                    else
                        Put32(&E[8], uint32_t(Pixels));
                }
            }
            if (Bytes > 4)
                kept_.push_back({Value, Value + Bytes});
            Entries.push_back(E);
        }

        // The kept entries, in their order, then the end of the chain; freed entries are wiped.
        uint8_t* P = b_.data() + Offset;
        Put16(P, uint16_t(Entries.size()));
        P += 2;
        for (const auto& E : Entries) {
            std::copy(E.begin(), E.end(), P);
            P += 12;
        }
        std::fill(P, b_.data() + Table.End, uint8_t(0));
        kept_.push_back({Offset, Offset + 2 + 12 * uint64_t(Entries.size()) + 4});
        return true;
    }
};

} // namespace

bool RewriteExifForSave(const uint8_t* Data, size_t Size, int Width, int Height, std::vector<uint8_t>& Out,
                        bool ResetOrientation)
{
    Out.clear();
    if (!Data || Size == 0)
        return false;
    TExifRewriter Rewriter(Data, Size, ResetOrientation);
    return Rewriter.Run(Width, Height, Out);
}
