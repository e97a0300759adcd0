// The script API on a real core without a window: message boxes and the folder picker through the
// prompter seam, ratings and colours outside 0..5, category paths with a cycle, subfolder listing
// that does not follow links, and the step budget that ends an endless run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ScriptEngine.h"
#include "ScriptRun.h"
#include "TFakePrompter.h"
#include "vdCategories.h"
#include "vdImageItem.h"
#include "vdScriptApi.h"
#include "vdScriptHost.h"
#include "vdVireldo.h"

namespace {

// Builds a host on a fresh scripts/ tree and an API bound to a real core, with the fake prompter
// answering dialogs. It also adds one item, rating 2 and colour 1, to the view list, which scripts
// reach through GetImage(0, LIST_IMAGES).
class ScriptingApi : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path() + QStringLiteral("/scripts/");
        QDir().mkpath(root_ + QStringLiteral("config"));
        host_ = std::make_unique<TScriptHost>(root_);
        // Set before the API is built from services_.
        services_.Prompter = &prompter_;
        api_ = std::make_unique<TScriptApi>(*host_, core_, services_);
        // The hook captures this and calls api_, so it is installed only once api_ exists. It
        // tells the API when the core frees an item, which the current-image test relies on.
        core_.Events().OnItemFreed = [this](const TImageItem* i) { api_->ItemFreed(i); };
        auto item = std::make_unique<TImageItem>();
        item->FileName = QStringLiteral("/pics/a.png");
        item->Name = QStringLiteral("a.png");
        item->Rating = 2;
        item->Color = 1;
        // item_ keeps a raw pointer for later checks, while ownership moves into the view list.
        item_ = item.get();
        core_.ViewItems().AddItem(std::move(item));
    }
    // Runs a script whose current image is the one item; returns its output.
    QString run(const QByteArray& text) { return RunScriptText(*host_, *api_, root_, text); }
    QTemporaryDir dir_;
    QString root_;
    TVireldo core_;
    TFakePrompter prompter_;
    TScriptServices services_;
    std::unique_ptr<TScriptHost> host_;
    std::unique_ptr<TScriptApi> api_;
    TImageItem* item_ = nullptr;
};

TEST_F(ScriptingApi, MessageBoxOffersTheButtonsOfItsKindAndReturnsTheIdPressed)
{
    struct Case {
        int kind;
        unsigned buttons;
        TMsgIcon icon;
        TMsgResult answer;
        int id;
    };
    // kind adds a button set to an icon flag. Button sets: 0 OK, 1 OK/Cancel, 2
    // Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel. Icon flags: 16 error, 32
    // question, 48 warning, 64 information. The printed id numbers the answer: OK 1, Cancel 2,
    // Abort 3, Retry 4, Ignore 5, Yes 6, No 7. For example, 3 + 32 with No pressed prints 7.
    const Case cases[] = {
        {0, mbOK, TMsgIcon::None, TMsgResult::OK, 1},
        {1 + 16, mbOKCancel, TMsgIcon::Error, TMsgResult::Cancel, 2},
        {2 + 48, mbAbortRetryIgnore, TMsgIcon::Warning, TMsgResult::Abort, 3},
        {2, mbAbortRetryIgnore, TMsgIcon::None, TMsgResult::Ignore, 5},
        {3 + 32, mbYesNoCancel, TMsgIcon::Question, TMsgResult::No, 7},
        {4 + 64, mbYesNo, TMsgIcon::Information, TMsgResult::Yes, 6},
        {5, mbRetryCancel, TMsgIcon::None, TMsgResult::Retry, 4},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty prompt log and exactly one queued answer, so exactly one
        // prompt must be recorded.
        prompter_.Prompts.clear();
        prompter_.MessageAnswers = {c.answer};
        EXPECT_EQ(run("WriteLn(IntToStr(MessageBox(" + QByteArray::number(c.kind) + ", 'Cap', 'Text')));"),
                  QString::number(c.id))
            << c.kind;
        ASSERT_EQ(prompter_.Prompts.size(), 1u);
        EXPECT_EQ(prompter_.Prompts[0].Buttons, c.buttons) << c.kind;
        EXPECT_EQ(prompter_.Prompts[0].Icon, c.icon) << c.kind;
    }
}

TEST_F(ScriptingApi, SelectDirectoryKeepsToItsRoot)
{
    const QString root = dir_.path() + QStringLiteral("/root");
    QDir().mkpath(root + QStringLiteral("/inner"));
    const QByteArray script = "var p : String; p := 'start';\n"
                              "if SelectDirectory('Pick', '" +
                              root.toUtf8() + "', p) then WriteLn('yes ' + p) else WriteLn('no ' + p);";
    prompter_.FolderAnswers = {root + QStringLiteral("/inner")};
    EXPECT_EQ(run(script), QStringLiteral("yes ") + root + QStringLiteral("/inner"));
    // An answer outside the root counts as a refusal, just like a cancelled picker (nullopt). That
    // covers the root's parent and a path that climbs out through "..". SelectDirectory then
    // returns false and p keeps "start".
    prompter_.FolderAnswers = {dir_.path()};
    EXPECT_EQ(run(script), QStringLiteral("no start"));
    prompter_.FolderAnswers = {root + QStringLiteral("/../elsewhere")};
    EXPECT_EQ(run(script), QStringLiteral("no start"));
    prompter_.FolderAnswers = {std::nullopt};
    EXPECT_EQ(run(script), QStringLiteral("no start"));
}

TEST_F(ScriptingApi, RatingsAndColoursOutsideZeroToFiveAreIgnored)
{
    // 7, 256 and -1 are each ignored, so rating 2 and colour 1 remain. 256 is included because it
    // wraps to 0 in a single byte.
    run("GetImage(0, LIST_IMAGES); SetImageRating(7); SetImageColor(-1); SetImageRating(256);");
    EXPECT_EQ(item_->Rating, 2);
    EXPECT_EQ(item_->Color, 1);
    run("GetImage(0, LIST_IMAGES); SetImageRating(5); SetImageColor(0);");
    EXPECT_EQ(item_->Rating, 5);
    EXPECT_EQ(item_->Color, 0);
}

TEST_F(ScriptingApi, CategoryPathsStopAtACycle)
{
    // TagByID gets the raw pointer while c still owns the category; then ownership moves into
    // Tags.
    auto add = [this](int id, int parent, const char* label) {
        auto c = std::make_unique<TCategory>();
        c->TagID = id;
        c->ParentID = parent;
        c->Label = QString::fromUtf8(label);
        core_.TagByID()[id] = c.get();
        core_.Tags().push_back(std::move(c));
    };
    add(1, -1, "Places");
    add(2, 1, "Home");
    add(3, 4, "Loop A");
    add(4, 3, "Loop B");
    add(5, 5, "Self");
    EXPECT_EQ(api_->CategoryPath(2), QStringLiteral("Places\\Home"));
    // Paths list ancestors first, joined by backslashes, and stop at the first category already
    // seen. From 3 the walk visits 3, then 4, whose parent 3 repeats, giving "Loop B\Loop A". A
    // category that is its own parent yields just its label, and an unknown ID yields an empty
    // string.
    EXPECT_EQ(api_->CategoryPath(3), QStringLiteral("Loop B\\Loop A"));
    EXPECT_EQ(api_->CategoryPath(5), QStringLiteral("Self"));
    EXPECT_EQ(api_->CategoryPath(99), QString());
}

TEST_F(ScriptingApi, SubdirectoriesAreListedLevelByLevelWithoutFollowingLinks)
{
    const QString top = dir_.path() + QStringLiteral("/top");
    QDir().mkpath(top + QStringLiteral("/a/a1"));
    QDir().mkpath(top + QStringLiteral("/b"));
    // A link back up would never end if it were followed.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(top).constData(), QFile::encodeName(top + QStringLiteral("/b/up")).constData()), 0);
    // The lambda fails the test if SubDirectories returns false, printing its error, and hands
    // back the list.
    const auto list = [](const QString& Path, bool Recursive) {
        QStringList found;
        QString error;
        EXPECT_TRUE(TScriptApi::SubDirectories(Path, Recursive, found, error)) << error.toStdString();
        return found;
    };
    EXPECT_EQ(list(top, false), (QStringList{top + "/a", top + "/b"}));
    // The recursive listing goes level by level: both children of top come before a/a1 and b/up.
    // The link is listed but not entered, so nothing below it appears. The trailing slash on top
    // does not double up in the results.
    EXPECT_EQ(list(top + "/", true), (QStringList{top + "/a", top + "/b", top + "/a/a1", top + "/b/up"}));
    // An empty path and a missing folder both still return true, with an empty list.
    EXPECT_TRUE(list(QString(), true).isEmpty());
    EXPECT_TRUE(list(top + "/missing", true).isEmpty());
}

// A tree whose paths pass the system's limit is an error, from the host function too, never a
// list silently cut at the limit; a tree just within it is listed whole.
TEST_F(ScriptingApi, SubdirectoriesPastThePathLimitAreAnError)
{
    const QString top = dir_.path() + QStringLiteral("/deep");
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/a")));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/b")));
    const QByteArray name(200, 'n');
    // Each level adds a slash and 200 name bytes, 201 bytes in all, so within is the most levels
    // under top/a that stay at or below kMaxPathBytes. If the limit were 4096 and top/a took 50
    // bytes, within would be 20: a's deepest path is 4070 bytes, while b, with one level more,
    // reaches 4271.
    const int within = int((TScriptApi::kMaxPathBytes - QFile::encodeName(top + "/a").size()) / (name.size() + 1));
    // A chain of Levels folders made from the level above (the deepest path is too long to make
    // whole); returns the open folder above the last one, where the test removes it again.
    const auto chain = [&](const QString& Base, int Levels) {
        // Working through directory descriptors with mkdirat and openat keeps every path passed to
        // the system down to one name, so folders deeper than the limit can still be made.
        int fd = ::open(QFile::encodeName(Base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < Levels && fd >= 0; ++i) {
            // On the last level the folder is made but not opened, so fd stays on its parent. A
            // failed mkdirat also ends the loop, with fd on the deepest folder opened.
            if (::mkdirat(fd, name.constData(), 0755) != 0 || i + 1 == Levels)
                break;
            const int sub = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            // The parent's descriptor is closed before moving down, so only one stays open. If
            // openat failed, fd becomes -1 and the loop stops.
            fd = sub;
        }
        return fd;
    };
    const int aLast = chain(top + "/a", within);
    const int bLast = chain(top + "/b", within + 1);
    ASSERT_GE(aLast, 0);
    ASSERT_GE(bLast, 0);

    QStringList found;
    QString error;
    ASSERT_TRUE(TScriptApi::SubDirectories(top + "/a", true, found, error)) << error.toStdString();
    // a's chain is exactly within the limit, so it is listed whole: within entries, the last one
    // the full depth long.
    EXPECT_EQ(found.size(), within);
    EXPECT_EQ(found.isEmpty() ? 0 : QFile::encodeName(found.back()).size(),
              QFile::encodeName(top + "/a").size() + within * (name.size() + 1));
    // b, one level too deep, and top, which contains it, both fail as a whole. found, still filled
    // from the previous call, must come back cleared, and error must give the reason.
    for (const QString& path : {top + "/b", top}) {
        EXPECT_FALSE(TScriptApi::SubDirectories(path, true, found, error)) << path.toStdString();
        EXPECT_TRUE(found.isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("longer than the system allows"))) << error.toStdString();
    }
    // The script sees an exception with the reason.
    EXPECT_EQ(run(("try WriteLn(IntToStr(Length(GetSubDirectories('" + top +
                   "', True)))); except on E: Exception do "
                   "if Pos('longer than the system allows', E.Message) > 0 then WriteLn('refused'); end;")
                      .toUtf8()),
              QStringLiteral("refused"));

    // What is too long to remove by its path goes from its parent.
    EXPECT_EQ(::unlinkat(bLast, name.constData(), AT_REMOVEDIR), 0);
    ::close(aLast);
    ::close(bLast);
}

TEST_F(ScriptingApi, CurrentImageIsForgottenWhenTheCoreFreesIt)
{
    // ClearAll makes the core free the item, and through the OnItemFreed hook the API forgets it.
    // The second GetImageFilename therefore prints an empty name, and CategoryCount, with no
    // current image, prints -1.
    EXPECT_EQ(run("GetImage(0, LIST_IMAGES); WriteLn(GetImageFilename); ClearAll; WriteLn(GetImageFilename + '|' + "
                  "IntToStr(CategoryCount));"),
              QStringLiteral("a.png\n|-1"));
    EXPECT_EQ(api_->CurrentImage(), nullptr);
}

TEST_F(ScriptingApi, ConfigurationAndStringFilesStayInTheConfigFolder)
{
    // The expected output pins the paths. 'x/list.txt' reads back the two strings saved to
    // config/list.txt, a missing file gives 0, and nothing may appear under elsewhere/. The
    // default configuration file is named after the script, t.ini for t.pas.
    EXPECT_EQ(
        run("ConfigWriteString('S', 'k', 'v1');\n"
            "WriteLn(ConfigReadString('S', 'k', 'none') + ConfigReadString('S', 'x', 'none'));\n"
            "var a : array of String; a := ['one', 'two'];\n"
            "SaveStrings(a, '../../elsewhere/list.txt'); SaveStrings(a);\n"
            "WriteLn(IntToStr(Length(LoadStrings('x/list.txt'))) + IntToStr(Length(LoadStrings('missing.txt'))));\n"),
        QStringLiteral("v1none\n20"));
    EXPECT_TRUE(QFile::exists(root_ + QStringLiteral("config/list.txt")));
    EXPECT_TRUE(QFile::exists(root_ + QStringLiteral("config/t.ini")));
    EXPECT_FALSE(QFile::exists(dir_.path() + QStringLiteral("/elsewhere/list.txt")));
}

TEST_F(ScriptingApi, StepBudgetEndsAnEndlessScript)
{
    // The loop flips i between 0 and 1 forever, so only this budget ends the run. Output written
    // before the cutoff is kept, and afterwards the host no longer reports a run in progress.
    host_->StepBudget = 100000;
    const QString out = run("WriteLn('before');\nvar i := 0;\nwhile i >= 0 do i := 1 - i;\n");
    EXPECT_TRUE(out.startsWith(QStringLiteral("before")));
    EXPECT_FALSE(host_->Running());
}

} // namespace
