#include "vdListFile.h"

#include "TIniFile.h"

namespace {

QString OneLine(QString S)
{
    for (QChar& C : S)
        if (C == u'\r' || C == u'\n')
            C = u' ';
    return S;
}

// The reader trims values and drops one pair of outer quotes; such values go in quotes.
QString EncodeValue(const QString& Value)
{
    const QString V = OneLine(Value);
    if (V.isEmpty())
        return V;
    const bool OuterSpace = V.front().isSpace() || V.back().isSpace();
    const QChar F = V.front();
    const bool OuterQuotes = V.size() >= 2 && (F == u'"' || F == u'\'') && V.back() == F;
    if (OuterSpace || OuterQuotes)
        return u'"' + V + u'"';
    return V;
}

} // namespace

QString ListFileSection(const QString& Name, const std::vector<std::pair<QString, QString>>& Values)
{
    QString Out = u'[' + OneLine(Name) + QStringLiteral("]\n");
    for (const auto& [Key, Value] : Values)
        Out += Key + u'=' + EncodeValue(Value) + u'\n';
    return Out;
}

TStatus WriteListFile(const QString& FileName, const QString& Text)
{
    if (FileName.isEmpty())
        return TError{QStringLiteral("No file name for the list."), {}, {}};
    // Reading the old file first keeps its byte-order mark, if it had one.
    TIniFile Ini(FileName);
    Ini.SetText(Text);
    return Ini.UpdateFile();
}

std::vector<TListFileSection> ReadListFileSections(const QString& FileName)
{
    std::vector<TListFileSection> Sections;
    const QStringList Lines = TIniFile(FileName).Text().split(u'\n');
    QStringList Chunk;
    auto Flush = [&] {
        TIniFile Ini;
        Ini.SetText(Chunk.join(u'\n'));
        const QStringList Names = Ini.ReadSections();
        if (!Names.isEmpty())
            Sections.push_back(TListFileSection{Names.first(), std::move(Ini)});
        Chunk.clear();
    };
    for (const QString& Line : Lines) {
        const QString T = Line.trimmed();
        // Lines before the first header belong to no entry.
        if (T.startsWith(u'[') && T.endsWith(u']') && T.size() >= 2)
            Flush();
        Chunk << Line;
    }
    Flush();
    return Sections;
}
