/*
 * Turns file bytes into text: a UTF-8 or UTF-16 byte order mark is stripped and picks the decoder,
 * else bytes that decode as UTF-8 without error stay UTF-8, else each byte is mapped through
 * DecodeWindows1252; the chosen rule is reported through found.
 */
#include "TextDecode.h"

#include <QStringDecoder>

namespace {

// 0x80..0x9F of Windows-1252; the five unassigned codes keep their C1 values.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes the whole buffer once only to learn whether the decoder flagged an error; the decoded
// text is thrown away.
bool IsValidUtf8(const char* p, qsizetype n)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = dec.decode(QByteArrayView(p, n));
    return !dec.hasError();
}

} // namespace

QString DecodeWindows1252(const char* data, qsizetype size)
{
    QString out;
    // One character per input byte, so the length is known up front: 3 bytes give 3 characters.
    out.resize(size);
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        // Bytes below 0x80 and from 0xA0 up keep their own code point; only 0x80..0x9F go through
        // the table.
        out[i] = (c >= 0x80 && c <= 0x9F) ? QChar(kCp1252High[c - 0x80]) : QChar(c);
    }
    return out;
}

QString DecodeText(const QByteArray& bytes, TTextEncoding* found)
{
    TTextEncoding enc = TTextEncoding::Utf8;
    QString text;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    if (n >= 3 && uchar(p[0]) == 0xEF && uchar(p[1]) == 0xBB && uchar(p[2]) == 0xBF) {
        enc = TTextEncoding::Utf8Bom;
        text = QString::fromUtf8(p + 3, n - 3);
    } else if (n >= 2 && uchar(p[0]) == 0xFF && uchar(p[1]) == 0xFE) {
        enc = TTextEncoding::Utf16LE;
        QStringDecoder dec(QStringDecoder::Utf16LE);
        text = dec.decode(QByteArrayView(p + 2, n - 2));
    } else if (n >= 2 && uchar(p[0]) == 0xFE && uchar(p[1]) == 0xFF) {
        enc = TTextEncoding::Utf16BE;
        QStringDecoder dec(QStringDecoder::Utf16BE);
        text = dec.decode(QByteArrayView(p + 2, n - 2));
    } else if (IsValidUtf8(p, n)) {
        text = QString::fromUtf8(p, n);
    } else {
        enc = TTextEncoding::Windows1252;
        text = DecodeWindows1252(p, n);
    }
    if (found)
        *found = enc;
    return text;
}
