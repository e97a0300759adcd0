/*
 * Keeps a window's INI file in two parts. The key/value lines before the first items line go into
 * a TIniFile for typed reads and writes, while that line and everything after it are held as raw
 * layout text. Load splits the file, the readers and writers work only on the INI part, and Save
 * writes the INI lines followed by whatever layout the caller passes, each line ending in CRLF.
 */
#include "WindowIni.h"
#include "FileOperations.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include "TextDecode.h"

#include <cmath>

bool TWindowIni::Load(const QString& FileName, QString* Error)
{
    ini_.Clear();
    layout_.clear();
    loadedSize_ = -1;
    const QFileInfo Info(FileName);
    // A missing file is not an error: the object is left empty and loadedSize_ stays -1.
    if (!Info.exists())
        return true;
    QFile F(FileName);
    if (!Info.isFile() || !F.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = QStringLiteral("Cannot read \"%1\": %2").arg(FileName, F.errorString());
        return false;
    }
    const QByteArray Bytes = F.readAll();
    loadedSize_ = Info.size();
    QString Text = DecodeText(Bytes);
    // CRLF is turned into LF before lone CRs are, so a CRLF pair gives one line break rather than
    // two.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList All = Text.split(QLatin1Char('\n'));
    // A final line break would otherwise leave an empty last line, which Save would write back as
    // an extra blank line.
    if (!All.isEmpty() && All.last().isEmpty())
        All.removeLast();
    QStringList Lines;
    bool InLayout = false;
    for (const QString& L : All) {
        // Once the items line is seen, it and every later line go to layout_ unchanged, even lines
        // that look like sections or keys.
        if (!InLayout && L.trimmed().compare(ItemsLine, Qt::CaseInsensitive) == 0)
            InLayout = true;
        (InLayout ? layout_ : Lines) << L;
    }
    ini_.SetText(Lines.join(QLatin1Char('\n')));
    return true;
}

QStringList TWindowIni::Lines() const
{
    QStringList L = ini_.Text().split(QLatin1Char('\n'));
    if (!L.isEmpty() && L.last().isEmpty())
        L.removeLast();
    return L;
}

bool TWindowIni::Save(const QString& FileName, const QStringList& Layout, QString* Error) const
{
    QStringList Out = Lines();
    // The layout passed in is written, not the one loaded into layout_.
    Out << Layout;
    QByteArray Bytes;
    for (const QString& L : Out)
        Bytes += L.toUtf8() + "\r\n";
    if (const TStatus Saved = SaveFileBytes(FileName, Bytes.constData(), size_t(Bytes.size())); !Saved) {
        if (Error)
            *Error = QStringLiteral("Cannot write \"%1\": %2").arg(FileName, Saved.Error().FullText());
        return false;
    }
    return true;
}

bool TWindowIni::HasKey(const QString& Section, const QString& Key) const { return ini_.ValueExists(Section, Key); }

QString TWindowIni::ReadString(const QString& Section, const QString& Key, const QString& Default) const
{
    return ini_.ReadString(Section, Key, Default);
}

int TWindowIni::ReadInteger(const QString& Section, const QString& Key, int Default) const
{
    return ini_.ReadInteger(Section, Key, Default);
}

bool TWindowIni::ReadBool(const QString& Section, const QString& Key, bool Default) const
{
    // The window storage writes TRUE / FALSE and reads the words as well as numbers.
    const QString V = ReadString(Section, Key).trimmed().toUpper();
    // The words are matched after trimming and upper-casing, so "yes" and " True " count. Any
    // other text falls through to TIniFile's own reading.
    if (V == QLatin1String("TRUE") || V == QLatin1String("YES") || V == QLatin1String("Y"))
        return true;
    if (V == QLatin1String("FALSE") || V == QLatin1String("NO") || V == QLatin1String("N"))
        return false;
    return ini_.ReadBool(Section, Key, Default);
}

double TWindowIni::ReadFloat(const QString& Section, const QString& Key, double Default) const
{
    const double V = ini_.ReadFloat(Section, Key, Default);
    // A NaN or infinite value from the file falls back to Default.
    return std::isfinite(V) ? V : Default;
}

void TWindowIni::WriteString(const QString& Section, const QString& Key, const QString& Value)
{
    // A line that reads as "[Items]" would start the layout early; TIniFile turns line breaks
    // into blanks, so no value can.
    (void)ini_.WriteString(Section, Key, Value);
}

void TWindowIni::WriteInteger(const QString& Section, const QString& Key, int Value)
{
    (void)ini_.WriteInteger(Section, Key, Value);
}

void TWindowIni::WriteBool(const QString& Section, const QString& Key, bool Value)
{
    WriteString(Section, Key, Value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void TWindowIni::WriteFloat(const QString& Section, const QString& Key, double Value)
{
    (void)ini_.WriteFloat(Section, Key, Value);
}
