// Header keys, hidden scripts and per-script configuration files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TIniFile.h"
#include "vdScript.h"
#include "vdScriptHost.h"

namespace {

// Makes the parent folders first, so a path into a folder that does not exist yet, such as
// config/sub, can be written. An ASSERT inside this void helper returns only from the helper, so a
// failed open or write is reported as a failure but the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Comparing against the full size catches a short write as well as a failed one, which returns
    // -1.
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// One row of the header table. name labels the instantiated test, text is the script (split at
// newlines before the lookup), key is the header key asked for, and expected is the exact value,
// empty when the key is not found.
struct HeaderCase {
    const char* name;
    const char* text;
    const char* key;
    const char* expected;
};

class ScriptingHeaderValue : public testing::TestWithParam<HeaderCase> {};

TEST_P(ScriptingHeaderValue, ReadsAsWritten)
{
    const HeaderCase& c = GetParam();
    const QStringList lines = QString::fromUtf8(c.text).split(QLatin1Char('\n'));
    // Both sides are compared as std::string so gtest can print them when a case fails.
    EXPECT_EQ(TScript::ReadHeaderValue(lines, QString::fromUtf8(c.key)).toStdString(), std::string(c.expected));
}

// The rows fix the backslash rule. Each backslash becomes \n\r, as "C:\temp" shows. A value ending
// in one takes in the next line, with its // and surrounding spaces dropped, when enough text
// comes before the backslash: "abcd" and "one1" continue, "ab" does not. A chain stops at the
// first line without a trailing backslash. Headers are found after code too, the first matching
// line wins, and keys are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptingHeaderValue,
    testing::Values(
        HeaderCase{"plain", "// Title: My script\nPrintLn(1);", "Title", "My script"},
        HeaderCase{"value keeps later colons", "// Title: A: B", "Title", "A: B"},
        HeaderCase{"indented line trimmed", "   //Author:  Ann  ", "Author", "Ann"},
        HeaderCase{"key is case-sensitive", "// title: X", "Title", ""},
        HeaderCase{"first qualifying line wins", "// Author: one\n// Author: two", "Author", "one"},
        HeaderCase{"header after code", "PrintLn(1);\n// Author: late", "Author", "late"},
        HeaderCase{"not a comment line", "var Title: Integer;", "Title", ""},
        HeaderCase{"continuation", "// Description: First line\\\n// second line", "Description",
                   "First line\n\rsecond line"},
        HeaderCase{"continuation without slashes", "// Description: abcd\\\n  next  ", "Description", "abcd\n\rnext"},
        HeaderCase{"chained continuation", "// Description: one1\\\n// two2\\\n// three\n// four", "Description",
                   "one1\n\rtwo2\n\rthree"},
        HeaderCase{"short value does not continue", "// Description: ab\\\n// more", "Description", "ab\n\r"},
        HeaderCase{"continuation at the last line", "// Description: abcd\\", "Description", "abcd\n\r"},
        HeaderCase{"backslash inside", "// Description: C:\\temp", "Description", "C:\n\rtemp"},
        HeaderCase{"missing", "PrintLn(1);", "Icon", ""}),
    [](const testing::TestParamInfo<HeaderCase>& i) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character becomes '_': "value keeps later colons" becomes "value_keeps_later_colons".
        // The cast to unsigned char keeps isalnum defined for bytes above 127.
        std::string n = i.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(ScriptingHiddenScript, FirstLineRule)
{
    struct Case {
        const char* line;
        bool hidden;
    };
    // Together the rows pin the rule: the line must start with //, and "hide", in any case, must
    // begin right after the slashes or after exactly one space. Anything may follow it, and an
    // empty line is not hidden.
    const Case cases[] = {
        {"//hide", true},     {"// hide", true}, {"// Hide this", true},    {"//HIDE", true},
        {"// hidden", false}, // "hidden" does not contain "hide"
        {"//  hide", false},  // "hide" at the fifth character
        {"hide // x", false}, {"/hide", false},  {"// Title: hide", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TScript::IsHiddenLine(QString::fromUtf8(c.line)), c.hidden) << c.line;
}

// Each test gets a fresh temporary tree with scripts/ and scripts/config/ made up front. root_
// ends in a slash, so file names are appended directly.
class ScriptingFiles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path() + QStringLiteral("/scripts/");
        QDir().mkpath(root_ + QStringLiteral("config"));
    }
    QTemporaryDir dir_;
    QString root_;
};

TEST_F(ScriptingFiles, LoadScriptReadsEveryKey)
{
    // The Attach value is split at commas and empty entries are dropped. The expected list keeps
    // the space after "Edit" but not the spaces before each entry.
    writeFile(root_ + "full.pas", "// Title: Full\n// Author: Ann\n// Description: Does\\\n// things\n// Icon: 12\n"
                                  "// Attach:  Tools, Edit ,,  Popup\nPrintLn('x');\n");
    TScriptHost host(root_);
    TScript* s = host.LoadScript(root_ + "full.pas");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Title, "Full");
    EXPECT_EQ(s->Author, "Ann");
    EXPECT_EQ(s->Description, "Does\n\rthings");
    EXPECT_EQ(s->Icon, 12);
    EXPECT_EQ(s->Attach, (QStringList{"Tools", "Edit ", "Popup"}));
    EXPECT_EQ(s->FileName, root_ + "full.pas");
    EXPECT_GT(s->FileTime, 0.0);
    // A freshly loaded script is not compiled yet, and its ConfigDir is the config/ folder under
    // the root the host was given.
    EXPECT_FALSE(s->Compiled);
    EXPECT_EQ(s->ConfigDir, root_ + "config/");
    ASSERT_EQ(host.Scripts.size(), 1u);
    EXPECT_EQ(host.Scripts[0].get(), s);
}

TEST_F(ScriptingFiles, LoadScriptDefaults)
{
    // UTF-16 with a byte-order mark is read too.
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QStringLiteral("// Icon: twelve\n// title: lower\nPrintLn('é');\n");
    // text.size() * 2 is the byte count, two bytes for each UTF-16 code unit, placed after the FF
    // FE byte-order mark.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    writeFile(root_ + "my.tool.pas", utf16);
    TScriptHost host(root_);
    TScript* s = host.LoadScript(root_ + "my.tool.pas");
    ASSERT_NE(s, nullptr);
    // The lower-case "title" key does not count, so the title falls back to the file name without
    // its last extension: "my.tool.pas" gives "my.tool".
    EXPECT_EQ(s->Title, "my.tool");
    // An Icon value that is not a number leaves the default -1.
    EXPECT_EQ(s->Icon, -1);
    EXPECT_TRUE(s->Author.isEmpty());
    EXPECT_TRUE(s->Description.isEmpty());
    EXPECT_TRUE(s->Attach.isEmpty());
}

TEST_F(ScriptingFiles, LoadScriptRefusesHiddenEmptyAndMissing)
{
    writeFile(root_ + "hidden.pas", "// Hide this\n// Title: H\n");
    writeFile(root_ + "empty.pas", "");
    writeFile(root_ + "Keep.pas", "// Title: K\n");
    TScriptHost host(root_);
    // A hidden first line and an empty file are both refused with nullptr.
    EXPECT_EQ(host.LoadScript(root_ + "hidden.pas"), nullptr);
    EXPECT_EQ(host.LoadScript(root_ + "empty.pas"), nullptr);
    ASSERT_NE(host.LoadScript(root_ + "Keep.pas"), nullptr);
    ASSERT_NE(host.LoadScript(root_ + "Keep.pas"), nullptr);
    EXPECT_EQ(host.Scripts.size(), 2u);
    // A name that differs only in case is another file here: the records stay.
    EXPECT_EQ(host.LoadScript(root_ + "keep.pas"), nullptr);
    EXPECT_EQ(host.Scripts.size(), 2u);
    ASSERT_TRUE(QFile::remove(root_ + "Keep.pas"));
    // Once Keep.pas is gone, loading it again fails and leaves Scripts empty.
    EXPECT_EQ(host.LoadScript(root_ + "Keep.pas"), nullptr);
    EXPECT_TRUE(host.Scripts.empty());
}

TEST_F(ScriptingFiles, ConfigLoadOpensTheScriptsIni)
{
    writeFile(root_ + "cfg.pas", "// Title: C\n");
    TScriptHost host(root_);
    TScript* s = host.LoadScript(root_ + "cfg.pas");
    ASSERT_NE(s, nullptr);

    // ConfigLoad reports whether the file already existed. It returns false here, yet ConfigFile
    // and ConfigIni are set, and the file appears only after UpdateFile.
    EXPECT_FALSE(s->ConfigLoad("settings"));
    EXPECT_EQ(s->ConfigFile, root_ + "config/settings.ini");
    ASSERT_NE(s->ConfigIni, nullptr);
    EXPECT_FALSE(QFile::exists(s->ConfigFile)); // nothing written yet
    ASSERT_TRUE(s->ConfigIni->WriteString("Main", "Last", "value 1"));
    ASSERT_TRUE(s->ConfigIni->UpdateFile());

    // Opening again reads what was stored.
    EXPECT_TRUE(s->ConfigLoad("settings"));
    EXPECT_EQ(s->ConfigIni->ReadString("Main", "Last", ""), "value 1");

    // Without a name the script gets a file of its own.
    EXPECT_FALSE(s->ConfigLoad());
    EXPECT_EQ(s->ConfigFile, root_ + "config/cfg.ini");

    // Subfolders of the config folder are allowed, climbing out of it is not.
    QDir().mkpath(root_ + "config/sub");
    writeFile(root_ + "config/sub/x.ini", "[A]\nk=1\n");
    EXPECT_TRUE(s->ConfigLoad("sub/x"));
    EXPECT_EQ(s->ConfigIni->ReadInteger("A", "k", 0), 1);
    writeFile(dir_.path() + "/outside.ini", "[A]\nk=2\n");
    // A relative climb out of config/ and an absolute path both return false and leave ConfigFile
    // on the last accepted file, config/sub/x.ini.
    EXPECT_FALSE(s->ConfigLoad("../../outside"));
    EXPECT_FALSE(s->ConfigLoad("/etc/passwd"));
    EXPECT_EQ(s->ConfigFile, root_ + "config/sub/x.ini");
}

} // namespace
