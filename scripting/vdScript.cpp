/*
 * Reads a script's header values and opens its configuration file. ReadHeader calls
 * ReadHeaderValue once per key over the same lines, and IsHiddenLine looks at a single first line.
 * ConfigLoad resolves a name against ConfigDir and replaces ConfigIni with a TIniFile over the
 * file's bytes, so code that reads ConfigIni needs a successful ConfigLoad first.
 */
#include "vdScript.h"

#include <QFileInfo>

#include "ScriptEngine.h"
#include "TIniFile.h"
#include "vdScriptFiles.h"

TScript::TScript(const QString& configDir) : ConfigDir(configDir) {}

TScript::~TScript() = default;

// The first "hide" must start at index 1 to 3 of the lowered line, and the line must hold "//"
// somewhere: "//hide" (index 2) and "// Hide" (index 3) count, "//   hide" (index 5) does not.
bool TScript::IsHiddenLine(const QString& firstLine)
{
    const QString l = firstLine.toLower();
    if (!l.contains(QLatin1String("//")))
        return false;
    const qsizetype at = l.indexOf(QLatin1String("hide"));
    return at >= 1 && at <= 3;
}

QString TScript::ReadHeaderValue(const QStringList& lines, const QString& key)
{
    const QString marker = key + QLatin1Char(':');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        // The key is matched case-sensitively and the first matching comment line wins; the value
        // starts after the line's first colon, so "// Title: A: B" gives "A: B".
        if (!t.startsWith(QLatin1String("//")) || t.indexOf(marker, 1) < 1)
            continue;
        QString value = t.mid(t.indexOf(QLatin1Char(':')) + 1).trimmed();
        qsizetype next = i + 1;
        // A value ending in a backslash continues on the next line, with that line's first "//"
        // removed, so "first\" followed by "// second" gives "first\second"; values of three
        // characters or fewer are never continued.
        while (value.size() > 3 && value.endsWith(QLatin1Char('\\')) && next < lines.size()) {
            QString more = lines[next++];
            const qsizetype sl = more.indexOf(QLatin1String("//"));
            if (sl >= 0)
                more.remove(sl, 2);
            value += more.trimmed();
        }
        // Backslashes are the header's line breaks.
        value.replace(QLatin1Char('\\'), QLatin1String("\n\r"));
        return value;
    }
    return QString();
}

void TScript::ReadHeader(const QStringList& lines)
{
    Attach.clear();
    Title = ReadHeaderValue(lines, QStringLiteral("Title"));
    if (Title.isEmpty())
        Title = QFileInfo(FileName).completeBaseName();
    Author = ReadHeaderValue(lines, QStringLiteral("Author"));
    Description = ReadHeaderValue(lines, QStringLiteral("Description"));
    bool ok = false;
    const int icon = ReadHeaderValue(lines, QStringLiteral("Icon")).toInt(&ok);
    Icon = ok ? icon : -1;
    const QString attach = ReadHeaderValue(lines, QStringLiteral("Attach"));
    if (!attach.isEmpty()) {
        // Only leading blanks are cut from each comma-separated name, and empty names are dropped,
        // so "a, b,,c" gives a, b and c.
        for (QString name : attach.split(QLatin1Char(','))) {
            qsizetype lead = 0;
            while (lead < name.size() && name[lead].isSpace())
                ++lead;
            name.remove(0, lead);
            if (!name.isEmpty())
                Attach.append(name);
        }
    }
}

bool TScript::ConfigLoad(const QString& fileName, TStatus* Status)
{
    if (Status)
        *Status = {};
    QString name = fileName;
    if (name.isEmpty())
        name = QFileInfo(FileName).completeBaseName();
    // A script's config file stays inside the config folder.
    const QStringList parts = name.split(QLatin1Char('/'));
    // A refused name returns before ConfigFile or ConfigIni change, with Status left as the empty
    // value set above.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || parts.contains(QStringLiteral("..")))
        return false;
    ConfigFile = ConfigDir + name + QStringLiteral(".ini");
    ConfigIni.reset();
    TResult<std::optional<QByteArray>> read = ReadRegularFile(ConfigFile);
    if (!read) {
        if (Status)
            *Status = read.Error();
        return false;
    }
    // A missing file still gets an empty TIniFile, so later writes can create it; only the result
    // tells the caller that it was absent.
    const bool exists = read.Value().has_value();
    ConfigIni = std::make_unique<TIniFile>(ConfigFile, read.Value().value_or(QByteArray()));
    return exists;
}
