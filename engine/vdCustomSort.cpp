#include "vdCustomSort.h"
#include "FileOperations.h"
#include "FileQueries.h"
#include "NativeFile.h"

#include "TextDecode.h"
#include "vdImageItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <unordered_map>

const QString TCustomSortType::XnViewHeader = QStringLiteral("XnView sort");

namespace {

// An order file is a list of names; anything larger than this is not one.
constexpr qint64 MaxOrderFileBytes = 64 * 1024 * 1024;

QString AsciiLower(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

// Reads the lines of an existing text file. False with a message on any failure.
bool ReadLines(const QString& path, QStringList& lines, QString& error)
{
    QFile f;
    if (!OpenForRead(f, path)) {
        error = QStringLiteral("Cannot open \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (f.size() > MaxOrderFileBytes) {
        error = QStringLiteral("\"%1\" is too large for an order file").arg(path);
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("Cannot read \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    lines = SplitTextLines(DecodeText(bytes));
    return true;
}

// Writes the lines as UTF-8, each ended by CR LF, through a temp file renamed over the target.
bool WriteLines(const QString& path, const QStringList& lines, QString& error)
{
    QByteArray out;
    for (const QString& line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    if (const TStatus saved = SaveFileBytes(path, out.constData(), size_t(out.size())); !saved) {
        error = QStringLiteral("Cannot write \"%1\": %2").arg(path, saved.Error().FullText());
        return false;
    }
    return true;
}

// The case fold of the name look-up; plain ASCII names (the usual case) skip the Unicode tables.
QString FoldForLookup(const QString& s)
{
    bool upper = false;
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return s.toCaseFolded();
        upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    }
    if (!upper)
        return s;
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

bool IsRegularFile(const QString& path)
{
    return IsFile(path);
}

} // namespace

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool TCustomSortType::IsXnView() const { return QFileInfo(FileName).fileName().contains(QLatin1String("XnView")); }

bool TCustomSortType::Load()
{
    error_.clear();
    Loaded = IsRegularFile(FileName);
    if (!Loaded)
        return false;
    QStringList lines;
    if (!ReadLines(FileName, lines, error_))
        return false;
    Names = std::move(lines);
    return true;
}

bool TCustomSortType::Save(int folderId, const QStringList& displayOrder)
{
    error_.clear();
    if (folderId == 0)
        return true;
    const bool xnview = IsXnView();

    // The file on disk, not Names, is the truth about the lines of files not shown now.
    QStringList old;
    if (IsRegularFile(FileName) && !ReadLines(FileName, old, error_))
        return false;

    QSet<QString> shown;
    for (const QString& name : displayOrder)
        shown.insert(FoldForLookup(name));

    // Each line of a file not shown stays after the shown line it followed.
    QStringList leading;
    QHash<QString, QStringList> followers;
    QString anchor;
    bool anchored = false;
    for (const QString& line : std::as_const(old)) {
        if (line.trimmed().isEmpty() || (xnview && line == XnViewHeader))
            continue;
        const QString key = FoldForLookup(line);
        if (shown.contains(key)) {
            anchor = key;
            anchored = true;
        } else if (anchored) {
            followers[anchor].append(line);
        } else {
            leading.append(line);
        }
    }

    QStringList lines;
    if (xnview)
        lines.append(XnViewHeader);
    lines += leading;
    for (const QString& name : displayOrder) {
        lines.append(name);
        const auto it = followers.find(FoldForLookup(name));
        if (it != followers.end()) {
            lines += it.value();
            followers.erase(it);
        }
    }

    if (!WriteLines(FileName, lines, error_))
        return false;
    Names = std::move(lines);
    Loaded = true;
    return true;
}

bool TCustomSortType::RenameEntry(const QString& itemFolder, const QString& OldName, const QString& NewName)
{
    error_.clear();
    const QString ownPath = QDir::cleanPath(QFileInfo(FileName).absoluteFilePath());
    const QString path =
        itemFolder.isEmpty()
            ? ownPath
            : QDir::cleanPath(QFileInfo(QDir(itemFolder).filePath(QFileInfo(FileName).fileName())).absoluteFilePath());
    const bool own = path == ownPath;

    if (!IsRegularFile(path)) {
        if (own)
            Loaded = false;
        return true;
    }
    QStringList lines;
    if (!ReadLines(path, lines, error_))
        return false;

    bool changed = false;
    // Names differing only in case are two files here: when the exact name is listed, only
    // its lines change; otherwise lines that differ in the case of ASCII letters match too.
    const bool exact = lines.contains(OldName);
    const QString oldLower = AsciiLower(OldName);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (exact ? lines.at(i) != OldName : AsciiLower(lines.at(i)) != oldLower)
            continue;
        if (NewName.isEmpty())
            lines.removeAt(i);
        else
            lines[i] = NewName;
        changed = true;
    }
    if (IsXnView()) {
        const bool headerAlone = !lines.isEmpty() && lines.first() == XnViewHeader && lines.count(XnViewHeader) == 1;
        if (!headerAlone) {
            lines.removeAll(XnViewHeader);
            lines.prepend(XnViewHeader);
            changed = true;
        }
    }
    if (changed && !WriteLines(path, lines, error_))
        return false;
    if (own) {
        Names = std::move(lines);
        Loaded = true;
    }
    return true;
}

void ApplyCustomOrder(const TCustomSortType& sortType, std::span<TImageItem* const> allItems)
{
    if (!sortType.Loaded)
        return;
    // One look-up table per call: the first line of each name wins.
    // An exact line wins over one that differs in case (two files here).
    std::unordered_map<QString, int> exactLine;
    std::unordered_map<QString, int> firstLine;
    exactLine.reserve(size_t(sortType.Names.size()));
    firstLine.reserve(size_t(sortType.Names.size()));
    for (qsizetype i = 0; i < sortType.Names.size(); ++i) {
        exactLine.emplace(sortType.Names.at(i), int(i));
        firstLine.emplace(FoldForLookup(sortType.Names.at(i)), int(i));
    }
    for (TImageItem* item : allItems) {
        if (const auto e = exactLine.find(item->Name); e != exactLine.end()) {
            item->SortKey = e->second;
        } else {
            const auto it = firstLine.find(FoldForLookup(item->Name));
            item->SortKey = it == firstLine.end() ? -1 : it->second;
        }
        item->GroupColor = 0;
        item->FirstOfGroup = false;
        item->GroupIndex = -1;
    }
}
