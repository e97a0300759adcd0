/*
 * Holds an INI file in memory as its lines, so writing it back keeps comments, blank lines,
 * spacing and unknown lines. sections_ starts with an unnamed part for the lines before the first
 * header, followed by one entry per header in file order. Each line keeps its raw text and, when
 * it has a key, the parsed key and the unquoted value. Reads match section and key
 * case-insensitively and take the first match across every section of that name. Writes change the
 * raw text and the parsed value together, and UpdateFile writes Text() as UTF-8.
 */
#include "TIniFile.h"

#include "FileOperations.h"
#include "TextDecode.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool IsComment(const QString& trimmed) { return trimmed.startsWith(u';') || trimmed.startsWith(u'#'); }

QString DropQuotes(const QString& v)
{
    // Removes one matching pair of outer quotes only: a value wrapped in double quotes loses them,
    // while a lone quote or mismatched quotes stay.
    if (v.size() >= 2) {
        const QChar f = v.front();
        if ((f == u'"' || f == u'\'') && v.back() == f)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

// A value is written so that reading gives it back: line breaks become spaces, and text with
// outer spaces or outer quotes is wrapped in one pair of double quotes.
QString EncodeValue(QString v)
{
    // Example: " x" is written wrapped in double quotes, and a value already in quotes gets one
    // more pair, so DropQuotes on reading strips only the added pair.
    for (QChar& c : v)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    const bool outerSpace = !v.isEmpty() && (v.front().isSpace() || v.back().isSpace());
    const bool outerQuotes = DropQuotes(v).size() != v.size();
    if (outerSpace || outerQuotes)
        return u'"' + v + u'"';
    return v;
}

bool ValidKey(const QString& key)
{
    const QString k = key.trimmed();
    // A key starting with '[' or a comment sign could read back as a header or a comment, and '='
    // would split the line at the wrong place.
    if (k.isEmpty() || k.startsWith(u'[') || IsComment(k))
        return false;
    for (QChar c : k)
        if (c == u'=' || c == u'\r' || c == u'\n')
            return false;
    return true;
}

bool ValidSection(const QString& section)
{
    const QString s = section.trimmed();
    if (s.isEmpty())
        return false;
    // A line break would split the header over two lines.
    for (QChar c : s)
        if (c == u']' || c == u'\r' || c == u'\n')
            return false;
    return true;
}

} // namespace

// Reads the file at once; a failure leaves the object empty.
TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) { Reload(); }

TIniFile::TIniFile(const QString& fileName, const QByteArray& bytes) : fileName_(fileName)
{
    // Parses bytes already in memory; the file name is kept for UpdateFile.
    TTextEncoding enc;
    SetText(DecodeText(bytes, &enc));
    bom_ = enc == TTextEncoding::Utf8Bom;
}

bool TIniFile::Reload()
{
    sections_.clear();
    bom_ = false;
    // No name, or no file on disk, counts as an empty INI and succeeds; only an open failure
    // returns false, with the contents already cleared.
    if (fileName_.isEmpty())
        return true;
    QFile f(fileName_);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    TTextEncoding enc;
    const QString text = DecodeText(bytes, &enc);
    SetText(text);
    bom_ = enc == TTextEncoding::Utf8Bom;
    return true;
}

void TIniFile::SetText(const QString& text)
{
    sections_.clear();
    sections_.push_back(Section{}); // lines before the first header
    QString t = text;
    // CRLF is joined first so that it does not become two line ends when lone CRs turn into LF.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    const QStringList lines = t.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& raw = lines[i];
        // A final newline does not make an empty last line.
        if (i == lines.size() - 1 && raw.isEmpty())
            break;
        const QString s = raw.trimmed();
        // A header needs both brackets after trimming; the name is trimmed again inside them, and
        // the raw line is kept for output.
        if (s.startsWith(u'[') && s.endsWith(u']') && s.size() >= 2) {
            Section sec;
            sec.name = s.mid(1, s.size() - 2).trimmed();
            sec.header = true;
            sec.rawHeader = raw;
            sections_.push_back(std::move(sec));
            continue;
        }
        Line line;
        line.raw = raw;
        if (!s.isEmpty() && !IsComment(s)) {
            const qsizetype eq = s.indexOf(u'=');
            // eq > 0 requires a non-empty key, so a line starting with '=' stays raw text with no
            // key. Example: "  Size = 'ten' " gives key Size and value ten.
            if (eq > 0) {
                line.key = s.left(eq).trimmed();
                line.value = DropQuotes(s.mid(eq + 1).trimmed());
            }
        }
        sections_.back().lines.push_back(std::move(line));
    }
}

QString TIniFile::Text() const
{
    QString out;
    // Every line, the last included, ends with LF, which SetText reads back without an extra empty
    // line.
    for (const Section& sec : sections_) {
        if (sec.header) {
            out += sec.rawHeader;
            out += u'\n';
        }
        for (const Line& l : sec.lines) {
            out += l.raw;
            out += u'\n';
        }
    }
    return out;
}

const TIniFile::Section* TIniFile::FindSectionC(const QString& section) const
{
    const QString name = section.trimmed();
    for (const Section& s : sections_)
        if (s.header && SameName(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(const QString& section) { return const_cast<Section*>(FindSectionC(section)); }

const TIniFile::Line* TIniFile::FindLine(const QString& section, const QString& key) const
{
    const QString name = section.trimmed();
    const QString k = key.trimmed();
    if (k.isEmpty())
        return nullptr;
    // Repeated sections of one name are searched in file order, so the first key across all of
    // them wins.
    for (const Section& s : sections_) {
        if (!s.header || !SameName(s.name, name))
            continue;
        for (const Line& l : s.lines)
            if (!l.key.isEmpty() && SameName(l.key, k))
                return &l;
    }
    return nullptr;
}

bool TIniFile::SectionExists(const QString& section) const { return FindSectionC(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindLine(section, key) != nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Line* l = FindLine(section, key);
    return l ? l->value : def;
}

bool TIniFile::ParseInteger(const QString& text, int64_t& value)
{
    // Accepts decimal with one optional sign, or hex after '$' or '0x'. Hex takes at most 16
    // digits, must fit 32 bits, and is read as a signed 32-bit pattern: "$FFFFFFFF" gives -1.
    const QByteArray b = text.trimmed().toLatin1();
    const char* p = b.constData();
    const char* end = p + b.size();
    if (p == end)
        return false;
    bool hex = false;
    if (*p == '$') {
        hex = true;
        ++p;
    } else if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        hex = true;
        p += 2;
    }
    if (hex) {
        if (p == end || end - p > 16)
            return false;
        uint64_t v = 0;
        auto r = std::from_chars(p, end, v, 16);
        if (r.ec != std::errc() || r.ptr != end)
            return false;
        if (v > 0xFFFFFFFFull)
            return false;
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    bool neg = false;
    // The sign is taken here because from_chars rejects '+', and a second sign is refused, so
    // "--5" and "+-5" fail.
    if (*p == '+' || *p == '-') {
        neg = *p == '-';
        ++p;
    }
    if (p == end || *p == '+' || *p == '-')
        return false;
    int64_t v = 0;
    auto r = std::from_chars(p, end, v, 10);
    // Trailing text, or a value beyond int64, fails the parse.
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    value = neg ? -v : v;
    return true;
}

int32_t TIniFile::ReadInteger(const QString& section, const QString& key, int32_t def) const
{
    const Line* l = FindLine(section, key);
    int64_t v = 0;
    if (!l || !ParseInteger(l->value, v))
        return def;
    // Decimal values outside int32, such as 3000000000, give def.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return def;
    return static_cast<int32_t>(v);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Any non-zero integer is true; text such as "true" does not parse and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    const Line* l = FindLine(section, key);
    if (!l)
        return def;
    const QByteArray b = l->value.trimmed().toLatin1();
    if (b.isEmpty())
        return def;
    const char* p = b.constData();
    const char* end = p + b.size();
    // from_chars takes no leading '+'; infinities and NaN also give def.
    if (*p == '+')
        ++p;
    double v = 0;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return def;
    return v;
}

uint32_t TIniFile::ReadColor(const QString& section, const QString& key, uint32_t def) const
{
    const Line* l = FindLine(section, key);
    int64_t v = 0;
    if (!l || l->value.isEmpty() || !ParseInteger(l->value, v))
        return def;
    // Accepts both signed and unsigned 32-bit readings: "-1", "$FFFFFFFF" and 4294967295 all give
    // 0xFFFFFFFF.
    if (v < std::numeric_limits<int32_t>::min() || v > 0xFFFFFFFFll)
        return def;
    return static_cast<uint32_t>(v);
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (!ValidSection(section) || !ValidKey(key))
        return false;
    const QString k = key.trimmed();
    const QString encoded = EncodeValue(value);
    Line* found = const_cast<Line*>(FindLine(section, k));
    // The line is rebuilt with the key's stored spelling, so its case in the file stays, but any
    // indentation on that line is dropped.
    if (found) {
        found->raw = found->key + u'=' + encoded;
        // value holds what a later read returns: DropQuotes undoes the encoding, with line breaks
        // left as spaces.
        found->value = DropQuotes(encoded.trimmed());
        return true;
    }
    Line line;
    line.key = k;
    line.raw = k + u'=' + encoded;
    line.value = DropQuotes(encoded.trimmed());
    Section* sec = FindSection(section);
    if (!sec) {
        // Keep one blank line between sections.
        Section& last = sections_.empty() ? sections_.emplace_back() : sections_.back();
        // The blank line is added only when the last part has content and does not already end in
        // a blank line.
        if ((last.header || !last.lines.empty()) && (last.lines.empty() || !last.lines.back().raw.trimmed().isEmpty()))
            last.lines.push_back(Line{});
        Section s;
        s.name = section.trimmed();
        s.header = true;
        s.rawHeader = u'[' + s.name + u']';
        sections_.push_back(std::move(s));
        sec = &sections_.back();
    }
    // After the last non-blank line of the section, so blank separators stay at its end.
    auto pos = sec->lines.end();
    while (pos != sec->lines.begin() && std::prev(pos)->raw.trimmed().isEmpty())
        --pos;
    sec->lines.insert(pos, std::move(line));
    return true;
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int64_t value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    // QString::number always uses '.', whatever the locale.
    return WriteString(section, key, QString::number(value, 'g', 17));
}

bool TIniFile::WriteColor(const QString& section, const QString& key, uint32_t value)
{
    // Example: 0xFF00 is written as $0000FF00, which ReadColor reads back through the hex path.
    return WriteString(section, key, u'$' + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper());
}

QStringList TIniFile::ReadSections() const
{
    QStringList out;
    for (const Section& s : sections_) {
        if (!s.header)
            continue;
        // Repeated sections are listed once, under the first spelling met.
        bool seen = false;
        for (const QString& n : out)
            seen = seen || SameName(n, s.name);
        if (!seen)
            out << s.name;
    }
    return out;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList out;
    const QString name = section.trimmed();
    for (const Section& s : sections_) {
        if (!s.header || !SameName(s.name, name))
            continue;
        for (const Line& l : s.lines) {
            if (l.key.isEmpty())
                continue;
            bool seen = false;
            for (const QString& n : out)
                seen = seen || SameName(n, l.key);
            if (!seen)
                out << l.key;
        }
    }
    return out;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    QStringList out;
    // Each key appears once, with the value of its first occurrence as ReadString finds it.
    for (const QString& k : ReadSection(section))
        out << k + u'=' + ReadString(section, k, QString());
    return out;
}

QStringList TIniFile::ReadSectionLines(const QString& section) const
{
    QStringList out;
    const QString name = section.trimmed();
    for (const Section& s : sections_) {
        if (!s.header || !SameName(s.name, name))
            continue;
        for (const Line& l : s.lines) {
            // Lines without '=' are included too, trimmed; only blank lines and comment lines are
            // left out.
            const QString t = l.raw.trimmed();
            if (!t.isEmpty() && !IsComment(t))
                out << t;
        }
    }
    return out;
}

void TIniFile::EraseSection(const QString& section)
{
    const QString name = section.trimmed();
    // Removes every section of that name with all its lines; the unnamed part has no header and is
    // never matched.
    std::erase_if(sections_, [&](const Section& s) { return s.header && SameName(s.name, name); });
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    const QString name = section.trimmed();
    const QString k = key.trimmed();
    for (Section& s : sections_) {
        if (!s.header || !SameName(s.name, name))
            continue;
        std::erase_if(s.lines, [&](const Line& l) { return !l.key.isEmpty() && SameName(l.key, k); });
    }
}

// Also drops the unnamed part; bom_ is kept, so UpdateFile still writes the mark.
void TIniFile::Clear() { sections_.clear(); }

TStatus TIniFile::UpdateFile() const
{
    // With no name there is nowhere to write, and the contents are left as they are.
    if (fileName_.isEmpty())
        return TError{QStringLiteral("No file name for the INI file"), {}, {}};
    QByteArray bytes;
    if (bom_)
        bytes = QByteArray("\xEF\xBB\xBF");
    bytes += Text().toUtf8();
    // A failed write (a full disk) leaves the old file whole.
    if (const TStatus saved = SaveFileBytes(fileName_, bytes.constData(), size_t(bytes.size())); !saved)
        return TError{QStringLiteral("Cannot write %1: %2").arg(fileName_, saved.Error().FullText()),
                      saved.Error().FullText(), {}};
    return {};
}
