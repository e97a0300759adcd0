// The command-line reader and the program's options: a table of argument vectors.
#include "CommandLine.h"
#include "FileNameCodec.h"
#include "GetOpts.h"

#include <gtest/gtest.h>

namespace {

// Every vector starts with this argv[0], and the reader prefixes each error line with it, so
// Illegal and Missing below build the exact text a case expects.
const QString Prog = QStringLiteral("/opt/vireldo/vireldo");

// One row of the table, filled in field order: Label, Args, Viewer, Editor, Backup, Config,
// Database, Path, Errors. Fields a row leaves out stay at their defaults (no flag, option not
// given, no error lines), so a row names only what it expects.
struct TCase {
    const char* Label;
    QStringList Args;
    bool Viewer = false;
    bool Editor = false;
    TCmdLineOption Backup{};
    TCmdLineOption Config{};
    TCmdLineOption Database{};
    TCmdLineOption Path{};
    QStringList Errors{};
};

// Braced in the order Given, HasValue, Value: With is an option given with a value, GivenOnly one
// given without, as -b at the very end.
TCmdLineOption With(const char* Value) { return {true, true, QString::fromUtf8(Value)}; }
TCmdLineOption GivenOnly() { return {true, false, QString()}; }

// The two diagnostics, one for a letter outside the option string and one for a required value
// that never came.
QString Illegal(char C) { return Prog + QStringLiteral(": illegal option -- ") + QLatin1Char(C); }
QString Missing(char C) { return Prog + QStringLiteral(": option requires an argument -- ") + QLatin1Char(C); }

// Each field is checked on its own so a failure names both the field and the option.
void ExpectOption(const TCmdLineOption& Got, const TCmdLineOption& Want, const char* What)
{
    EXPECT_EQ(Got.Given, Want.Given) << What;
    EXPECT_EQ(Got.HasValue, Want.HasValue) << What;
    EXPECT_EQ(Got.Value, Want.Value) << What;
}

} // namespace

TEST(CommandLine, TableOfArgumentVectors)
{
    // Worked rows: in "-b -f /pics" the optional value of -b is not taken from the entry "-f", so
    // -b is GivenOnly and -f still sets Viewer; in "-c -f" the required value of -c swallows "-f",
    // so Viewer stays false. A lone "-" gives Path GivenOnly, matching SetOptionValue's rule for
    // "-" with no OptArg.
    const TCase Cases[] = {
        {"file with -f", {"-f", "/pics/a.jpg"}, true, false, {}, {}, {}, With("/pics/a.jpg")},
        {"options move in front of the path", {"/pics", "-f"}, true, false, {}, {}, {}, With("/pics")},
        {"optional value from the next entry",
         {"-b", "/backup", "/pics"},
         false,
         false,
         With("/backup"),
         {},
         {},
         With("/pics")},
        {"optional value not taken from an option",
         {"-b", "-f", "/pics"},
         true,
         false,
         GivenOnly(),
         {},
         {},
         With("/pics")},
        {"optional value in the same entry", {"-bsaved", "pics"}, false, false, With("saved"), {}, {}, With("pics")},
        {"optional value absent at the end", {"pics", "-b"}, false, false, GivenOnly(), {}, {}, With("pics")},
        {"unknown letter", {"-x"}, false, false, {}, {}, {}, {}, {Illegal('x')}},
        {"colon is no option", {"-:"}, false, false, {}, {}, {}, {}, {Illegal(':')}},
        {"required value missing at the end", {"-f", "-c"}, true, false, {}, {}, {}, {}, {Missing('c')}},
        {"required value takes any next entry", {"-c", "-f"}, false, false, {}, With("-f"), {}, {}},
        {"required values joined and apart",
         {"-cmy.ini", "-d", "db", "x"},
         false,
         false,
         {},
         With("my.ini"),
         With("db"),
         With("x")},
        {"double dash ends the options", {"--", "-f"}, false, false, {}, {}, {}, With("-f")},
        {"grouped letters", {"-fe", "pics"}, true, true, {}, {}, {}, With("pics")},
        {"slash begins a path, not an option", {"/f"}, false, false, {}, {}, {}, With("/f")},
        {"errors do not stop the reading", {"-f", "-x", "-e", "p"}, true, true, {}, {}, {}, With("p"), {Illegal('x')}},
        {"a blank stays inside its argument",
         {"My Pictures/x y.jpg", "-e"},
         false,
         true,
         {},
         {},
         {},
         With("My Pictures/x y.jpg")},
        {"only the first path counts", {"a", "b", "-e"}, false, true, {}, {}, {}, With("a")},
        {"quotes are part of the name", {"'it's.jpg"}, false, false, {}, {}, {}, With("'it's.jpg")},
        {"nothing at all", {}, false, false, {}, {}, {}, {}},
        {"a lone dash is a non-option", {"-", "-f"}, true, false, {}, {}, {}, GivenOnly()},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        // Error lines go to the list instead of out, so a case compares them line for line.
        TGetOpts Opts(QStringList{Prog} + C.Args);
        QStringList Errors;
        Opts.ErrorOutput = [&Errors](const QString& Line) { Errors << Line; };
        const TCmdLineOptions O = ParseCommandLine(Opts);
        EXPECT_EQ(O.OptOpenViewer, C.Viewer);
        EXPECT_EQ(O.OptOpenEditor, C.Editor);
        ExpectOption(O.OptBackup, C.Backup, "-b");
        ExpectOption(O.OptConfig, C.Config, "-c");
        ExpectOption(O.OptDatabase, C.Database, "-d");
        ExpectOption(O.OptPath, C.Path, "path");
        EXPECT_EQ(Errors, C.Errors);
    }
}

TEST(GetOpts, PermutationPutsNonOptionsBehindTheOptionsInOrder)
{
    TGetOpts Opts({Prog, "a", "-f", "b", "-c", "x", "c", "-e"});
    Opts.ErrorOutput = [](const QString&) {};
    QString Letters;
    // In "feb::c:d:" f and e take no value, b's value is optional (double colon), and c and d need
    // one. The non-options a, b, c are moved behind the options in their own order. OptInd 5 is
    // the index of "a" in the permuted vector: Prog, -f, -c, x, -e come first.
    for (QChar C; (C = Opts.GetOpt("feb::c:d:")) != QChar(TGetOpts::EndOfOptions);)
        Letters += C;
    EXPECT_EQ(Letters, "fce");
    EXPECT_EQ(Opts.Argv(), (QStringList{Prog, "-f", "-c", "x", "-e", "a", "b", "c"}));
    EXPECT_EQ(Opts.OptInd, 5);
}

TEST(GetOpts, ErrorResultsAndOptOpt)
{
    QStringList Errors;
    TGetOpts Opts({Prog, "-q", "-c"});
    Opts.ErrorOutput = [&Errors](const QString& L) { Errors << L; };
    // q is not in the string, so '?' comes back with OptOpt holding q. The test expects two error
    // lines from the two bad calls even with the leading colon.
    EXPECT_EQ(Opts.GetOpt(":c:"), QLatin1Char('?'));
    EXPECT_EQ(Opts.OptOpt, QLatin1Char('q'));
    // A leading ':' turns a missing argument into ':'.
    EXPECT_EQ(Opts.GetOpt(":c:"), QLatin1Char(':'));
    EXPECT_EQ(Opts.OptOpt, QLatin1Char('c'));
    EXPECT_EQ(Opts.GetOpt(":c:"), QChar(TGetOpts::EndOfOptions));
    EXPECT_EQ(Errors.size(), 2);

    // Without OptErr nothing is written.
    TGetOpts Quiet({Prog, "-q"});
    // With OptErr false the handler is never called, whatever it is.
    Quiet.OptErr = false;
    int Lines = 0;
    Quiet.ErrorOutput = [&Lines](const QString&) { ++Lines; };
    EXPECT_EQ(Quiet.GetOpt("f"), QLatin1Char('?'));
    EXPECT_EQ(Lines, 0);
}

TEST(GetOpts, OrderingModes)
{
    // '+': stop at the first non-option.
    TGetOpts Stop({Prog, "-f", "pics", "-e"});
    // After -f the reader meets "pics" and stops; OptInd 2 is the index of "pics", and -e is never
    // read.
    EXPECT_EQ(Stop.GetOpt("+fe"), QLatin1Char('f'));
    EXPECT_EQ(Stop.GetOpt("+fe"), QChar(TGetOpts::EndOfOptions));
    EXPECT_EQ(Stop.OptInd, 2);

    // '-': non-options come back in order as #0 with OptArg.
    TGetOpts InOrder({Prog, "-f", "pics", "-e"});
    // In this mode each non-option comes back in place as character 0, its text in OptArg, and
    // reading goes on past it.
    EXPECT_EQ(InOrder.GetOpt("-fe"), QLatin1Char('f'));
    EXPECT_EQ(InOrder.GetOpt("-fe"), QChar(0));
    EXPECT_EQ(InOrder.OptArg, "pics");
    EXPECT_EQ(InOrder.GetOpt("-fe"), QLatin1Char('e'));
    EXPECT_EQ(InOrder.GetOpt("-fe"), QChar(TGetOpts::EndOfOptions));
}

TEST(GetOpts, ManyArgumentsAllFit)
{
    // 300 paths sit ahead of -f; the option behind them is still read and the first path is kept
    // as the one path.
    QStringList Args{Prog};
    for (int I = 0; I < 300; ++I)
        Args << QStringLiteral("p%1").arg(I);
    Args << "-f";
    TGetOpts Opts(Args);
    const TCmdLineOptions O = ParseCommandLine(Opts);
    EXPECT_TRUE(O.OptOpenViewer);
    EXPECT_EQ(O.OptPath.Value, "p0");
}

TEST(CommandLine, SetOptionValueDashStandsForOptArg)
{
    // "-" stands for OptArg: with an empty OptArg the option is given without a value, with "/x"
    // it takes "/x". Any other value is taken as it is and OptArg is ignored.
    TCmdLineOption O;
    SetOptionValue(O, "-", "");
    EXPECT_TRUE(O.Given);
    EXPECT_FALSE(O.HasValue);
    SetOptionValue(O, "-", "/x");
    EXPECT_TRUE(O.HasValue);
    EXPECT_EQ(O.Value, "/x");
    TCmdLineOption P;
    SetOptionValue(P, "/y", "/x");
    EXPECT_EQ(P.Value, "/y");
}

// The program's arguments come from argv's bytes: a path that is not UTF-8 reaches the file
// system again unchanged, and the options read as before.
TEST(CommandLine, ArgumentsKeepTheBytesOfPaths)
{
    // The config and picture paths hold bytes that are not UTF-8. The null at the end lets an Argc
    // of 5 stop at the fourth entry.
    const char* Argv[] = {"/opt/vireldo/vireldo", "-c", "/tmp/conf\xff.ini", "/photos/caf\xe9/\xff.jpg", nullptr};
    const QStringList Args = ArgumentsFromArgv(4, Argv);
    ASSERT_EQ(Args.size(), 4);
    EXPECT_EQ(Args[0], Prog);
    TGetOpts Opts(Args);
    const TCmdLineOptions O = ParseCommandLine(Opts);
    ASSERT_TRUE(O.OptConfig.HasValue);
    ASSERT_TRUE(O.OptPath.HasValue);
    EXPECT_EQ(EncodeFileName(O.OptConfig.Value), QByteArray("/tmp/conf\xff.ini"));
    EXPECT_EQ(EncodeFileName(O.OptPath.Value), QByteArray("/photos/caf\xe9/\xff.jpg"));
    EXPECT_FALSE(O.OptPath.Value.contains(QChar(0xFFFD)));
    // Fewer entries than Argc (a null entry) end the list.
    EXPECT_EQ(ArgumentsFromArgv(5, Argv).size(), 4);
    // An Argc of 0 with a null argv gives an empty list rather than reading through the pointer.
    EXPECT_TRUE(ArgumentsFromArgv(0, nullptr).isEmpty());
}
