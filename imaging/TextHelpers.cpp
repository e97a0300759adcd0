/*
 * Plain text helpers: a byte count scaled into a unit with trimmed decimals, plus tests and
 * lookups of characters and delimiter-separated words, where ExtractWord finds its word's start
 * through WordPosition.
 */
#include "TextHelpers.h"

const char* const ByteSizeUnits[9] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};

QString FormatByteSize(int64_t Bytes)
{
    int i = 0;
    double unit = 1.0;
    // Scales by 1024 while another unit fits: for example, 1536 stops at unit 1024 with i at 1,
    // giving "1.50", which is trimmed to "1.5 KB". Negative counts stay in bytes.
    while (i < 8 && Bytes >= 0 && double(Bytes) >= unit * 1024.0) {
        unit *= 1024.0;
        ++i;
    }
    QString text = QString::number(double(Bytes) / unit, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text + QLatin1Char(' ') + QLatin1String(ByteSizeUnits[i]);
}

bool ContainsAnyChar(const QString& Text, const QString& Chars)
{
    for (const QChar c : Chars)
        if (Text.contains(c))
            return true;
    return false;
}

int WordPosition(int N, const QString& Text, const QString& Delims)
{
    int count = 0;
    int i = 0;
    const int len = int(Text.size());
    while (i < len && count < N) {
        while (i < len && Delims.contains(Text[i]))
            ++i;
        if (i < len) {
            ++count;
            // Returns a 1-based position: for N 2 in "  ab cd" with a space as the delimiter, the
            // second word starts at index 5, giving 6.
            if (count == N)
                return i + 1;
            while (i < len && !Delims.contains(Text[i]))
                ++i;
        }
    }
    return 0;
}

void ExtractWord(int N, const QString& Text, const QString& Delims, QString& Word)
{
    Word.clear();
    int i = WordPosition(N, Text, Delims);
    if (i == 0)
        return;
    // Back to a 0-based index.
    --i;
    while (i < int(Text.size()) && !Delims.contains(Text[i]))
        Word += Text[i++];
}
