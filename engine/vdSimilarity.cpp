/*
 * Cuts a file name down to a search stem, turns the differing bits of two 64-bit hashes into a
 * percentage, and orders similar images by that percentage.
 */
#include "vdSimilarity.h"

#include "vdImageItem.h"

#include <bit>
#include <cmath>

namespace {

bool IsSeparator(QChar C) { return QStringLiteral(" _0123456789.,-!").contains(C); }

QString WithoutExtension(const QString& Name)
{
    const qsizetype dot = Name.lastIndexOf(u'.');
    return dot < 0 ? Name : Name.left(dot);
}

} // namespace

QString NameStem(const QString& FileName)
{
    const QString base = WithoutExtension(FileName.mid(FileName.lastIndexOf(u'/') + 1));
    QString s = base;
    if (s.size() > 8) {
        qsizetype drop = 0;
        while (drop < s.size() - 2 && IsSeparator(s[drop]))
            ++drop;
        s = s.mid(drop);
    }
    // "holiday_0042" loses its trailing run from index 7 except its first character, giving
    // "holiday_", which the loop below turns into "holiday.".
    if (s.size() > 8) {
        // The trailing run of separators, looked at from the last character down to the third;
        // one character of it stays.
        qsizetype start = s.size();
        while (start - 1 >= 2 && IsSeparator(s[start - 1]))
            --start;
        if (start < s.size())
            s.truncate(start + 1);
    }
    // "IMG_12345678" would cut to "IMG_", so the whole base is used instead.
    if (s.size() < 5)
        s = base;
    for (QChar& c : s)
        if (c == u' ' || c == u'_' || c == u'-')
            c = u'.';
    return s;
}

int SimilarityPercent(int64_t HashA, int64_t HashB)
{
    // With n = 8 the percentage is 56 x 100 / 64 = 87.5, which rounds to the even 88.
    const int n = std::popcount(uint64_t(HashA) ^ uint64_t(HashB));
    return int(std::nearbyint(double(64 - n) * 100.0 / 64.0));
}

bool CompareBySimilarity(const TImageItem* A, const TImageItem* B)
{
    if (A->SortKey != B->SortKey)
        return A->SortKey > B->SortKey;
    return A->ImageID > B->ImageID;
}
