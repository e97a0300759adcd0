#include "FileNameCodec.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

bool AllAscii(const char* Bytes, qsizetype Size)
{
    // Eight bytes at a time: names are mostly ASCII, and a second load decodes 100,000 of them.
    qsizetype i = 0;
    for (; i + 8 <= Size; i += 8) {
        uint64_t word;
        std::memcpy(&word, Bytes + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < Size; ++i)
        if (static_cast<unsigned char>(Bytes[i]) & 0x80)
            return false;
    return true;
}

// The length of the valid UTF-8 sequence at P (End bounds it) and its code point; 0 when the
// bytes there do not start one (overlong forms, surrogates, above U+10FFFF and cut-off sequences
// included).
int Utf8Sequence(const unsigned char* P, const unsigned char* End, char32_t& Code)
{
    const unsigned char b0 = P[0];
    int len;
    unsigned char lo = 0x80, hi = 0xBF; // the bounds of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        Code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        Code = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong below
        else if (b0 == 0xED)
            hi = 0x9F; // surrogates above
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        Code = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (End - P < len)
        return 0;
    if (P[1] < lo || P[1] > hi)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((P[i] & 0xC0) != 0x80)
            return 0;
        Code = (Code << 6) | (P[i] & 0x3F);
    }
    return len;
}

bool IsEscape(char32_t Code) { return Code >= FILE_NAME_ESCAPE_FIRST && Code <= FILE_NAME_ESCAPE_LAST; }

} // namespace

QString DecodeFileName(const char* Bytes, qsizetype Size)
{
    if (!Bytes || Size <= 0)
        return QString();
    if (AllAscii(Bytes, Size))
        return QString::fromLatin1(Bytes, Size);
    QString out;
    out.reserve(Size);
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes);
    const auto* end = p + Size;
    while (p < end) {
        if (*p < 0x80) {
            out += QChar(char16_t(*p++));
            continue;
        }
        char32_t code = 0;
        const int len = Utf8Sequence(p, end, code);
        // A real escape character is escaped byte by byte, so that encoding gives its bytes back.
        if (len == 0 || IsEscape(code)) {
            out += QChar(char16_t(0xF700 + *p++));
            continue;
        }
        if (code >= 0x10000) {
            const char16_t pair[2] = {QChar::highSurrogate(code), QChar::lowSurrogate(code)};
            out.append(reinterpret_cast<const QChar*>(pair), 2);
        } else {
            out += QChar(char16_t(code));
        }
        p += len;
    }
    return out;
}

QString DecodeFileName(const QByteArray& Bytes) { return DecodeFileName(Bytes.constData(), Bytes.size()); }

QString DecodeFileName(const char* Bytes) { return Bytes ? DecodeFileName(Bytes, qsizetype(std::strlen(Bytes))) : QString(); }

QByteArray EncodeFileName(const QString& Name)
{
    const qsizetype n = Name.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(Name.constData());
    qsizetype i = 0;
    while (i < n && s[i] < 0x80)
        ++i;
    if (i == n)
        return Name.toLatin1();
    QByteArray out;
    out.reserve(n * 3);
    for (i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        if (IsEscape(c)) {
            out += char(c - 0xF700);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
        }
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

QByteArray LocalFileUrl(const QString& AbsolutePath)
{
    return "file://" + EncodeFileName(AbsolutePath).toPercentEncoding("/");
}

QString LocalFilePath(const QUrl& Url)
{
    if (!Url.isLocalFile())
        return QString();
    // A file on another host keeps Qt's form ("//host/path").
    if (!Url.host().isEmpty() && Url.host() != QLatin1String("localhost"))
        return Url.toLocalFile();
    return DecodeFileName(QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()));
}

std::string NativePath(const QString& Name)
{
    const QByteArray bytes = EncodeFileName(Name);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString CurrentWorkingFolder()
{
    // glibc sizes the buffer itself: no limit on the folder's depth.
    std::unique_ptr<char, decltype(&std::free)> Cwd(getcwd(nullptr, 0), &std::free);
    return Cwd ? DecodeFileName(Cwd.get()) : QString();
}
