// Compiling, running and recompiling scripts from real files, and the scripts folder scan.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utime.h>

#include "ScriptEngine.h"
#include "vdScriptHost.h"

namespace {

// Creates any missing parent folders, then truncates and writes the whole byte array. The QFile
// closes when it goes out of scope, so the bytes are on disk before the next load or run reads
// them. A failed ASSERT here returns only from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Moves a file's modification time so a rewrite is seen even within one second.
void setTime(const QString& path, time_t t)
{
    // Sets both the access and the modification time to t.
    struct utimbuf tb {
        t, t
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &tb), 0);
}

// Each test gets a fresh temporary folder holding a scripts root with its config and include
// subfolders, and a host rooted there. root_ ends in a slash, so script names are appended to it
// directly.
class ScriptingHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path() + QStringLiteral("/scripts/");
        QDir().mkpath(root_ + QStringLiteral("config"));
        QDir().mkpath(root_ + QStringLiteral("include"));
        host_ = std::make_unique<TScriptHost>(root_);
    }
    // Returns whatever LoadScript gives, which can be null, so callers assert non-null before
    // using it.
    TScript* load(const QString& name, const QByteArray& text)
    {
        writeFile(root_ + name, text);
        return host_->LoadScript(root_ + name);
    }
    QTemporaryDir dir_;
    QString root_;
    std::unique_ptr<TScriptHost> host_;
};

TEST_F(ScriptingHost, RunCollectsPrintedOutput)
{
    TScript* s = load("hello.pas", "// Title: Hello\nPrintLn('Hello');\nPrintLn(IntToStr(6 * 7));\n");
    ASSERT_NE(s, nullptr);
    // RunScript returns true because the run produced lines to show.
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_EQ(host_->Output, (QStringList{"Hello", "42"}));
    EXPECT_TRUE(s->Compiled);
    EXPECT_EQ(host_->CurrentScript, nullptr);
    // A second run starts with an empty window.
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_EQ(host_->Output, (QStringList{"Hello", "42"}));
    // A null script is refused with false and nothing is run.
    EXPECT_FALSE(host_->RunScript(nullptr));
}

TEST_F(ScriptingHost, ApiUnitIsReachableWithTheHostContext)
{
    TScriptHost* seen = nullptr;
    // The function registered on the API unit gets the host back through call.context(), so its
    // output goes to the same Output list as PrintLn, in call order.
    host_->ApiUnit().addFunction("procedure WriteLn(const s : String)", [&](vscript::HostCall& call) {
        seen = static_cast<TScriptHost*>(call.context());
        seen->AddOutput(QString::fromStdString(call.asString(0)));
    });
    TScript* s = load("api.pas", "WriteLn('from api');\nPrintLn('printed');\n");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_EQ(seen, host_.get());
    EXPECT_EQ(host_->Output, (QStringList{"from api", "printed"}));
}

TEST_F(ScriptingHost, SilentScriptHasNothingToShow)
{
    TScript* s = load("quiet.pas", "var a := 1;\na := a + 1;\n");
    ASSERT_NE(s, nullptr);
    // With nothing printed and no message, RunScript returns false even though the script compiled
    // and ran.
    EXPECT_FALSE(host_->RunScript(s));
    EXPECT_TRUE(host_->Output.isEmpty());
    EXPECT_TRUE(s->Compiled);
}

TEST_F(ScriptingHost, CompilerMessagesCarryTheirPosition)
{
    struct Case {
        const char* text;
        bool compiled;
        QStringList output;
    };
    const Case cases[] = {
        {"var a := 1;\nPrintLn(b);\n", false, {"Syntax Error: Unknown name \"b\" [line: 2, column: 9]"}},
        {"PrintLn('x')\nPrintLn('y');\n", false, {"Syntax Error: \";\" expected [line: 2, column: 1]"}},
        // A warning alone still shows the window; the script runs.
        {"{$WARNING 'careful'}\n", true, {"Warning: careful [line: 1, column: 3]"}},
        {"\n  {$HINT 'note'}\nPrintLn('ran');\n", true, {"Hint: note [line: 2, column: 5]", "ran"}},
    };
    // Each case gets its own file (msg0.pas, msg1.pas, ...), so no case can reuse another's
    // compiled program.
    int n = 0;
    for (const Case& c : cases) {
        TScript* s = load(QStringLiteral("msg%1.pas").arg(n++), c.text);
        ASSERT_NE(s, nullptr);
        // RunScript returns true whenever there is something to show: errors, warnings and hints
        // count as well as printed lines.
        EXPECT_TRUE(host_->RunScript(s)) << c.text;
        EXPECT_EQ(s->Compiled, c.compiled) << c.text;
        EXPECT_EQ(host_->Output, c.output) << c.text << "\n" << host_->Output.join('|').toStdString();
    }
}

TEST_F(ScriptingHost, RuntimeErrorIsReportedAfterTheOutput)
{
    TScript* s = load("boom.pas", "PrintLn('before');\nvar a := 0;\na := 1 div a;\nPrintLn('after');\n");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host_->RunScript(s));
    // The line printed before the failing division is kept, and the error is appended with the
    // position of the div expression.
    EXPECT_EQ(host_->Output, (QStringList{"before", "Runtime Error: Division by zero [line: 3, column: 8]"}));
    // The program compiled; only its run failed.
    EXPECT_TRUE(s->Compiled);
}

TEST_F(ScriptingHost, RecompilesWhenTheFileChanges)
{
    TScript* s = load("change.pas", "PrintLn('one');\n");
    ASSERT_NE(s, nullptr);
    // Explicit times 100 seconds apart make each rewrite count as a change even when it happens
    // within the same second.
    setTime(root_ + "change.pas", 1700000000);
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_EQ(host_->Output, QStringList{"one"});
    // The Program pointer is kept so that later checks can tell reuse (same pointer) from a
    // recompile (a new one).
    auto first = s->Program;

    // Unchanged: the compiled program is reused.
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_EQ(s->Program, first);

    writeFile(root_ + "change.pas", "PrintLn('two');\n");
    setTime(root_ + "change.pas", 1700000100);
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_EQ(host_->Output, QStringList{"two"});
    EXPECT_NE(s->Program, first);

    // A broken edit leaves the script uncompiled, so fixing it is picked up at the next run.
    writeFile(root_ + "change.pas", "PrintLn(;\n");
    setTime(root_ + "change.pas", 1700000200);
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_FALSE(s->Compiled);
    EXPECT_TRUE(host_->Output.first().startsWith("Syntax Error:"));
    // No setTime follows this rewrite, so the recompile here rests on Compiled being false, not on
    // a newer modification time.
    writeFile(root_ + "change.pas", "PrintLn('three');\n");
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_EQ(host_->Output, QStringList{"three"});
}

// both.inc exists in both folders, and the copy in the scripts folder wins. only.inc exists only
// in the include folder and reads the constant N from the main file, giving "only 5".
TEST_F(ScriptingHost, IncludePathsAndIncludeChanges)
{
    // The scripts folder is searched before its include folder.
    writeFile(root_ + "include/both.inc", "PrintLn('from include folder');\n");
    writeFile(root_ + "both.inc", "PrintLn('from scripts folder');\n");
    writeFile(root_ + "include/only.inc", "PrintLn('only ' + IntToStr(N));\n");
    setTime(root_ + "include/only.inc", 1700000000);
    TScript* s = load("inc.pas", "const N = 5;\n{$I both.inc}\n{$INCLUDE only.inc}\n");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_EQ(host_->Output, (QStringList{"from scripts folder", "only 5"}));
    auto first = s->Program;

    // Changing only the included file recompiles.
    writeFile(root_ + "include/only.inc", "PrintLn('changed ' + IntToStr(N));\n");
    setTime(root_ + "include/only.inc", 1700000100);
    EXPECT_TRUE(host_->RunScript(s));
    EXPECT_EQ(host_->Output, (QStringList{"from scripts folder", "changed 5"}));
    EXPECT_NE(s->Program, first);

    // An error inside an include names its file.
    writeFile(root_ + "include/bad.inc", "PrintLn(zz);\n");
    TScript* bad = load("bad.pas", "{$I bad.inc}\n");
    ASSERT_NE(bad, nullptr);
    EXPECT_TRUE(host_->RunScript(bad));
    ASSERT_EQ(host_->Output.size(), 1);
    EXPECT_TRUE(host_->Output[0].contains("line: 1")) << host_->Output[0].toStdString();
    EXPECT_TRUE(host_->Output[0].contains("bad.inc")) << host_->Output[0].toStdString();
}

TEST_F(ScriptingHost, VanishedFileIsReportedNotRun)
{
    TScript* s = load("gone.pas", "PrintLn('x');\n");
    ASSERT_NE(s, nullptr);
    // The file is removed after it was loaded. RunScript still returns true because the read error
    // is shown, and no program is compiled.
    ASSERT_TRUE(QFile::remove(root_ + "gone.pas"));
    EXPECT_TRUE(host_->RunScript(s));
    ASSERT_EQ(host_->Output.size(), 1);
    EXPECT_TRUE(host_->Output[0].contains("gone.pas"));
    EXPECT_FALSE(s->Compiled);
}

// Each level lists its scripts first, then its subfolders. Names are ordered without regard to
// case, so A.PAS comes before b.pas. hidden.pas (marked //hide), notes.txt and the dot-named file
// and folder are all left out. The empty config and include folders are still listed as folders.
TEST_F(ScriptingHost, ScanListsScriptsDepthFirst)
{
    writeFile(root_ + "b.pas", "// Title: B\n");
    writeFile(root_ + "A.PAS", "// Title: A\n");
    writeFile(root_ + "hidden.pas", "//hide\n");
    writeFile(root_ + "notes.txt", "x\n");
    writeFile(root_ + ".secret.pas", "// Title: S\n");
    writeFile(root_ + "tools/c.pas", "// Title: C\n");
    writeFile(root_ + "tools/deep/d.pas", "// Title: D\n");
    writeFile(root_ + ".git/e.pas", "// Title: E\n");
    // A link back to the scripts folder is not followed; a link to a folder elsewhere is.
    ASSERT_TRUE(QFile::link(root_, root_ + "tools/loop"));
    writeFile(dir_.path() + "/shared/z.pas", "// Title: Z\n");
    ASSERT_TRUE(QFile::link(dir_.path() + "/shared", root_ + "zlinked"));
    host_->LoadScript(root_ + "b.pas"); // a rescan starts from an empty list

    const auto entries = host_->ScanScripts();
    QStringList seen;
    // Each entry becomes a string: Depth spaces, a "+" for a folder, then the folder's name or the
    // script's title.
    for (const auto& e : entries)
        seen << QStringLiteral("%1%2%3").arg(QString(e.Depth, QLatin1Char(' ')), e.IsFolder ? "+" : "",
                                             e.IsFolder ? QFileInfo(e.Path).fileName() : e.Script->Title);
    EXPECT_EQ(seen, (QStringList{"A", "B", "+config", "+include", "+tools", " C", " +deep", "  D", "+zlinked", " Z"}));
    // Scripts holds only the five scripts, in scan order: A, B, C, D, Z. Its size of 5 also shows
    // that b.pas, loaded earlier, is not counted twice.
    ASSERT_EQ(host_->Scripts.size(), 5u);
    EXPECT_EQ(host_->Scripts[0]->Title, "A");
    EXPECT_EQ(host_->Scripts[3]->Title, "D");

    // A host whose root does not exist scans to an empty list instead of failing.
    TScriptHost none(dir_.path() + "/missing");
    EXPECT_TRUE(none.ScanScripts().empty());
}

} // namespace

TEST_F(ScriptingHost, OutputIsSplitAtEveryKindOfLineEnd)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    // AddOutput ends a line at "\r\n", "\r" or "\n". A single trailing line end adds no empty
    // line, which is why "a\n" gives one line and "a\n\n" gives two. "\n\r" counts as two line
    // ends, not one.
    const Case cases[] = {
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\nb\rc\nd"), {"a", "b", "c", "d"}},
        {QStringLiteral("a\n"), {"a"}},
        {QStringLiteral("a\n\n"), {"a", ""}},
        {QStringLiteral("\n"), {""}},
        {QStringLiteral("\r\n\r\n"), {"", ""}},
        {QStringLiteral("a\n\rb"), {"a", "", "b"}},
        {QStringLiteral("a\r"), {"a"}},
    };
    for (const Case& c : cases) {
        host_->Output.clear();
        host_->AddOutput(c.text);
        EXPECT_EQ(host_->Output, c.lines) << host_->Output.join('|').toStdString();
    }
}

TEST_F(ScriptingHost, OutputBeyondTheLimitIsCutAtALineEnd)
{
    TScript* s = load("chatty.pas", "var i: Integer;\nfor i := 1 to 1000 do\n  PrintLn('line ' + IntToStr(i));\n");
    ASSERT_NE(s, nullptr);
    // "line 1\r\n" .. "line 9\r\n" take 8 bytes each, "line 10\r\n" .. 9: 9 * 8 + 3 * 9 = 99.
    host_->MaxOutputBytes = 100;
    EXPECT_TRUE(host_->RunScript(s));
    ASSERT_EQ(host_->Output.size(), 13);
    EXPECT_EQ(host_->Output[11], QStringLiteral("line 12"));
    EXPECT_TRUE(host_->Output.back().startsWith(QStringLiteral("(The output is cut here")))
        << host_->Output.back().toStdString();
    // The line limit cuts as well.
    host_->MaxOutputBytes = 1 << 20;
    host_->MaxOutputLines = 20;
    EXPECT_TRUE(host_->RunScript(s));
    // 20 kept lines plus the cut notice make 21 entries.
    ASSERT_EQ(host_->Output.size(), 21);
    EXPECT_EQ(host_->Output[19], QStringLiteral("line 20"));
    EXPECT_TRUE(host_->Output.back().startsWith(QStringLiteral("(The output is cut here")));
    // Within both limits nothing is cut, not even at exactly the line limit.
    for (int limit : {1000, 5000}) {
        host_->MaxOutputLines = limit;
        EXPECT_TRUE(host_->RunScript(s));
        // With the limit at 1000, exactly 1000 lines are printed and none is cut, and no notice is
        // added.
        ASSERT_EQ(host_->Output.size(), 1000);
        EXPECT_EQ(host_->Output.back(), QStringLiteral("line 1000"));
    }
}
