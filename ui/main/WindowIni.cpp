#include "WindowIni.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

#include <cmath>

namespace {

QString SectionName(const QString& Line)
{
    const QString T = Line.trimmed();
    if (T.size() >= 2 && T.startsWith(QLatin1Char('[')) && T.endsWith(QLatin1Char(']')))
        return T.mid(1, T.size() - 2).trimmed();
    return QString();
}

bool IsSectionLine(const QString& Line)
{
    const QString T = Line.trimmed();
    return T.size() >= 2 && T.startsWith(QLatin1Char('[')) && T.endsWith(QLatin1Char(']'));
}

bool IsComment(const QString& T) { return T.startsWith(QLatin1Char(';')) || T.startsWith(QLatin1Char('#')); }

// UTF-8 or UTF-16 by BOM, else UTF-8 when valid, else Windows-1252.
QString DecodeText(const QByteArray& Bytes)
{
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3));
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder D(Bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return D.decode(Bytes.mid(2));
    }
    QStringDecoder Utf8(QStringConverter::Utf8);
    const QString S = Utf8.decode(Bytes);
    if (!Utf8.hasError())
        return S;
    QStringDecoder Cp1252("windows-1252");
    if (Cp1252.isValid())
        return Cp1252.decode(Bytes);
    return QString::fromLatin1(Bytes);
}

} // namespace

bool TWindowIni::Load(const QString& FileName, QString* Error)
{
    FLines.clear();
    FLayout.clear();
    FLoadedSize = -1;
    const QFileInfo Info(FileName);
    if (!Info.exists())
        return true;
    QFile F(FileName);
    if (!Info.isFile() || !F.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = QStringLiteral("Cannot read \"%1\": %2").arg(FileName, F.errorString());
        return false;
    }
    const QByteArray Bytes = F.readAll();
    FLoadedSize = Info.size();
    QString Text = DecodeText(Bytes);
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList All = Text.split(QLatin1Char('\n'));
    if (!All.isEmpty() && All.last().isEmpty())
        All.removeLast();
    bool InLayout = false;
    for (const QString& L : All) {
        if (!InLayout && L.trimmed().compare(ItemsLine, Qt::CaseInsensitive) == 0)
            InLayout = true;
        (InLayout ? FLayout : FLines) << L;
    }
    return true;
}

bool TWindowIni::Save(const QString& FileName, const QStringList& Layout, QString* Error) const
{
    QStringList Out = FLines;
    Out << Layout;
    QByteArray Bytes;
    for (const QString& L : Out)
        Bytes += L.toUtf8() + "\r\n";
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size() || !F.commit()) {
        if (Error)
            *Error = QStringLiteral("Cannot write \"%1\": %2").arg(FileName, F.errorString());
        return false;
    }
    return true;
}

int TWindowIni::FindSection(const QString& Section) const
{
    for (int I = 0; I < FLines.size(); ++I)
        if (IsSectionLine(FLines[I]) && SectionName(FLines[I]).compare(Section, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

// The line of the first Key=... in Section (the first of duplicates wins); -1 when none.
int TWindowIni::FindKey(const QString& Section, const QString& Key) const
{
    const int S = FindSection(Section);
    if (S < 0)
        return -1;
    for (int I = S + 1; I < FLines.size() && !IsSectionLine(FLines[I]); ++I) {
        const QString T = FLines[I].trimmed();
        if (T.isEmpty() || IsComment(T))
            continue;
        const int Eq = T.indexOf(QLatin1Char('='));
        if (Eq > 0 && T.left(Eq).trimmed().compare(Key, Qt::CaseInsensitive) == 0)
            return I;
    }
    return -1;
}

bool TWindowIni::HasKey(const QString& Section, const QString& Key) const { return FindKey(Section, Key) >= 0; }

QString TWindowIni::ReadString(const QString& Section, const QString& Key, const QString& Default) const
{
    const int I = FindKey(Section, Key);
    if (I < 0)
        return Default;
    const QString& L = FLines[I];
    QString V = L.mid(L.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (V.size() >= 2 && ((V.startsWith(QLatin1Char('"')) && V.endsWith(QLatin1Char('"'))) ||
                          (V.startsWith(QLatin1Char('\'')) && V.endsWith(QLatin1Char('\'')))))
        V = V.mid(1, V.size() - 2);
    return V;
}

int TWindowIni::ReadInteger(const QString& Section, const QString& Key, int Default) const
{
    bool Ok = false;
    const int V = ReadString(Section, Key).toInt(&Ok);
    return Ok ? V : Default;
}

bool TWindowIni::ReadBool(const QString& Section, const QString& Key, bool Default) const
{
    const QString V = ReadString(Section, Key).toUpper();
    if (V == QLatin1String("TRUE") || V == QLatin1String("YES") || V == QLatin1String("Y"))
        return true;
    if (V == QLatin1String("FALSE") || V == QLatin1String("NO") || V == QLatin1String("N"))
        return false;
    bool Ok = false;
    const int N = V.toInt(&Ok);
    return Ok ? N != 0 : Default;
}

double TWindowIni::ReadFloat(const QString& Section, const QString& Key, double Default) const
{
    bool Ok = false;
    const double V = ReadString(Section, Key).toDouble(&Ok);
    return Ok && std::isfinite(V) ? V : Default;
}

void TWindowIni::WriteString(const QString& Section, const QString& Key, const QString& Value)
{
    // A value with line breaks would break the file; they become blanks.
    QString V = Value;
    V.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Keep leading or trailing blanks, which reading would trim, by quoting.
    if (V != V.trimmed() || (V.size() >= 2 && (V.startsWith(QLatin1Char('"')) || V.startsWith(QLatin1Char('\'')))))
        V = QLatin1Char('"') + V + QLatin1Char('"');
    const QString Line = Key + QLatin1Char('=') + V;
    const int I = FindKey(Section, Key);
    if (I >= 0) {
        FLines[I] = Line;
        return;
    }
    int S = FindSection(Section);
    if (S < 0) {
        if (!FLines.isEmpty() && !FLines.last().trimmed().isEmpty())
            FLines << QString();
        FLines << QLatin1Char('[') + Section + QLatin1Char(']') << Line;
        return;
    }
    // After the section's last key, before trailing blank lines.
    int End = S + 1;
    while (End < FLines.size() && !IsSectionLine(FLines[End]))
        ++End;
    while (End > S + 1 && FLines[End - 1].trimmed().isEmpty())
        --End;
    FLines.insert(End, Line);
}

void TWindowIni::WriteInteger(const QString& Section, const QString& Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

void TWindowIni::WriteBool(const QString& Section, const QString& Key, bool Value)
{
    WriteString(Section, Key, Value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void TWindowIni::WriteFloat(const QString& Section, const QString& Key, double Value)
{
    WriteString(Section, Key, QString::number(Value, 'g', QLocale::FloatingPointShortest));
}
