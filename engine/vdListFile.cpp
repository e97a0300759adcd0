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

bool WriteListFile(const QString& FileName, const QString& Text, QString* Error)
{
    if (FileName.isEmpty()) {
        if (Error)
            *Error = QStringLiteral("No file name for the list.");
        return false;
    }
    // Reading the old file first keeps its byte-order mark, if it had one.
    TIniFile Ini(FileName);
    Ini.SetText(Text);
    const TStatus Saved = Ini.UpdateFile();
    if (!Saved && Error)
        *Error = Saved.Error().Message;
    return Saved.Ok();
}
