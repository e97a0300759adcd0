// The seams: installing fakes, what the fakes answer and record, and the real desktop's trash,
// program start and error paths on files made here.
#include "TestApplication.h"
#include "FileNameCodec.h"
#include "IDesktop.h"
#include "IPrompter.h"
#include "Seams.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TQtDesktop.h"
#include "TQtPrompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes or truncates Path and writes one byte; true only when the open succeeds and exactly one
// byte is written, so a file that exists but could not be written counts as a failure.
bool Touch(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write("x") == 1;
}

} // namespace

// The real seams are taken before any fake is installed so the end can show that both scopes put
// back exactly what was there before them.
TEST(Seams, ScopedFakesAreInstalledAndPutBack)
{
    IPrompter* Real = &Prompter();
    IDesktop* RealDesktop = &Desktop();
    {
        TFakePrompter P;
        TFakeDesktop D;
        TScopedSeams Outer(&P, &D);
        EXPECT_EQ(&Prompter(), &P);
        EXPECT_EQ(&Desktop(), &D);
        {
            TFakePrompter Inner;
            // A null desktop leaves the desktop installed by Outer in place, so a scope can
            // replace the prompter alone.
            TScopedSeams S(&Inner, nullptr);
            EXPECT_EQ(&Prompter(), &Inner);
            EXPECT_EQ(&Desktop(), &D); // not replaced
        }
        // After the inner scope ends the outer fake is back, not the real prompter: each scope
        // restores what was installed when it began.
        EXPECT_EQ(&Prompter(), &P);
    }
    EXPECT_EQ(&Prompter(), Real);
    EXPECT_EQ(&Desktop(), RealDesktop);
}

// Each prompt kind takes answers from its own queue in order; once a queue is empty, message boxes
// answer with the safe button and the other prompts answer as a cancel.
TEST(Seams, FakePrompterAnswersFromItsQueuesThenSafely)
{
    TFakePrompter P;
    P.MessageAnswers = {TMsgResult::Yes};
    P.InputAnswers = {QStringLiteral("new name"), std::nullopt};
    P.FolderAnswers = {QStringLiteral("/target")};

    EXPECT_EQ(P.MessageBox("File Deletion", "Sure?", TMsgIcon::Warning, mbYesNoCancel), TMsgResult::Yes);
    // Queues empty: the safest button of the box.
    EXPECT_EQ(P.MessageBox("File Deletion", "Sure?", TMsgIcon::Warning, mbYesNoCancel), TMsgResult::Cancel);
    EXPECT_EQ(P.MessageBox("Q", "?", TMsgIcon::Question, mbYesNo), TMsgResult::No);
    EXPECT_EQ(P.MessageBox("E", "!", TMsgIcon::Error, mbOK), TMsgResult::OK);

    QString V = "default";
    EXPECT_TRUE(P.InputQuery("New Folder", "Name:", V));
    EXPECT_EQ(V, "new name");
    // The second input answer is std::nullopt, which answers as a cancel: false, and the value
    // passed in stays as it was.
    V = "kept";
    EXPECT_FALSE(P.InputQuery("New Folder", "Name:", V));
    EXPECT_EQ(V, "kept");
    // The queue is now empty, so this third input is refused as well.
    EXPECT_FALSE(P.InputQuery("New Folder", "Name:", V));

    QString Folder;
    EXPECT_TRUE(P.SelectFolder("Pick", "/start", Folder));
    EXPECT_EQ(Folder, "/target");
    EXPECT_FALSE(P.SelectFolder("Pick", "/start", Folder));
    QString File = "/start/a.exe";
    // No open-file answer was queued, so the dialog answers as a cancel and the start file is left
    // in File.
    EXPECT_FALSE(P.OpenFileName("Browse for Executable", "Executable Files|*.exe|All Files|*.*", File));
    EXPECT_EQ(File, "/start/a.exe");

    // Ten prompts: four message boxes, three inputs, two folder picks and one open; Prompts[7] is
    // the first folder pick, and its Text is the start folder.
    ASSERT_EQ(P.Prompts.size(), 10u);
    EXPECT_EQ(P.Prompts[0].Caption, "File Deletion");
    EXPECT_EQ(P.Prompts[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(P.Prompts[0].Buttons, unsigned(mbYesNoCancel));
    EXPECT_EQ(P.Prompts[7].Text, "/start");
    // The two folder picks fall under none of these three counts, so 4 + 3 + 1 account for eight
    // of the ten.
    EXPECT_EQ(P.Count("message"), 4);
    EXPECT_EQ(P.Count("input"), 3);
    EXPECT_EQ(P.Count("open"), 1);
}

TEST(Seams, FileFiltersInQtForm)
{
    struct TCase {
        const char* In;
        const char* Out;
    };
    // Name|pattern pairs become "Name (patterns)" joined by ";;", ';' between patterns becomes a
    // blank and *.* becomes *; a name with no pattern after it yields nothing.
    const TCase Cases[] = {
        {"Executable Files|*.exe|All Files|*.*", "Executable Files (*.exe);;All Files (*)"},
        {"Images|*.jpg;*.png", "Images (*.jpg *.png)"},
        {"", ""},
        {"Dangling", ""},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(C.In)), QString::fromUtf8(C.Out)) << C.In;
}

// The real input box is wide enough that its title (in a window manager's bold title bar, beside
// its icon and buttons) and its prompt show whole; its answer comes back, a cancel keeps the value.
TEST(QtPrompter, InputBoxFitsItsTitleAndPrompt)
{
    TestApp();
    struct TCase {
        const char* Caption;
        const char* Prompt;
    };
    const TCase Cases[] = {
        {"Edit Category Name", "Please enter a new name:"},
        {"Image similarity tolerance", "Tolerance:"},
        {"X", "Please enter a new name for the folder, a long prompt that needs a wide box:"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Caption);
        const QString Caption = QString::fromUtf8(C.Caption), Prompt = QString::fromUtf8(C.Prompt);
        int Width = 0, LabelWidth = 0, LabelNeed = 0;
        // Queued before InputQuery, this runs inside the box's modal loop, so the active modal
        // widget is the box; the lambda records its sizes, then accepts it with a new value.
        QTimer::singleShot(0, [&] {
            auto* Box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(Box, nullptr);
            EXPECT_EQ(Box->windowTitle(), Caption);
            Width = Box->width();
            for (QLabel* L : Box->findChildren<QLabel*>())
                if (L->text() == Prompt) {
                    LabelWidth = L->width();
                    LabelNeed = L->fontMetrics().horizontalAdvance(Prompt);
                }
            Box->setTextValue(QStringLiteral("answer"));
            Box->accept();
        });
        TQtPrompter P;
        QString Value = QStringLiteral("old");
        EXPECT_TRUE(P.InputQuery(Caption, Prompt, Value));
        EXPECT_EQ(Value, "answer");
        QFont TitleFont = QApplication::font("QMdiSubWindowTitleBar");
        TitleFont.setBold(true);
        // The 150 pixels leave room for the title bar's icon and buttons beside the bold caption.
        EXPECT_GE(Width, QFontMetrics(TitleFont).horizontalAdvance(Caption) + 150);
        // Without this, a prompt label that was never found would leave both widths at 0 and the
        // next check would pass.
        EXPECT_GT(LabelNeed, 0);
        EXPECT_GE(LabelWidth, LabelNeed);
    }
    // This timer rejects the box, so InputQuery returns false and the value stays unchanged.
    QTimer::singleShot(0, [] {
        if (auto* Box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
            Box->reject();
    });
    TQtPrompter P;
    QString Value = QStringLiteral("kept");
    EXPECT_FALSE(P.InputQuery(QStringLiteral("Edit Category Name"), QStringLiteral("Name:"), Value));
    EXPECT_EQ(Value, "kept");
}

TEST(Seams, FakeDesktopRecordsAndCanRefuse)
{
    TFakeDesktop D;
    // Every call is recorded as a line of text, with each argument in brackets; once Fail is set,
    // calls are refused but still recorded.
    EXPECT_TRUE(D.MoveToTrash("/a/b.jpg").Ok());
    EXPECT_TRUE(D.StartProgram("gimp", {"/a/b c.jpg", "--x"}, "/a").Ok());
    D.Fail = true;
    const TStatus Set = D.SetWallpaper("/p/wallpaper.bmp");
    ASSERT_FALSE(Set.Ok());
    EXPECT_EQ(Set.Error().Message, "refused by the test desktop");
    EXPECT_EQ(D.Calls,
              (QStringList{"trash /a/b.jpg", "start gimp [/a/b c.jpg] [--x] in /a", "wallpaper /p/wallpaper.bmp"}));
}

TEST(QtDesktop, TrashMovesTheFileAndNeverDeletesInItsPlace)
{
    TestApp();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    // The trash of this test lives in its own folder.
    qputenv("HOME", Tmp.path().toUtf8());
    qputenv("XDG_DATA_HOME", (Tmp.path() + "/share").toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    // The blank and the non-ASCII letter check that the name arrives in the trash unchanged.
    const QString File = Tmp.path() + "/odd name ü.jpg";
    ASSERT_TRUE(Touch(File));

    TQtDesktop D;
    const TStatus Trashed = D.MoveToTrash(File);
    ASSERT_TRUE(Trashed.Ok()) << Trashed.Error().FullText().toStdString();
    EXPECT_FALSE(QFile::exists(File));
    EXPECT_TRUE(QFile::exists(Tmp.path() + "/share/Trash/files/odd name ü.jpg"));

    // A missing file is an error, not a success.
    const TStatus Again = D.MoveToTrash(File);
    ASSERT_FALSE(Again.Ok());
    EXPECT_TRUE(Again.Error().Message.contains("does not exist")) << Again.Error().Message.toStdString();
}

TEST(QtDesktop, StartProgramPassesArgumentsWithoutAShell)
{
    TestApp();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    TQtDesktop D;
    QString Error;
    // One argument with blanks, a semicolon and a quote: a shell would split or run it.
    const QString Odd = "a b; touch hacked 'c'";
    // The program starts without waiting for it, so the file's appearance is polled for up to 500
    // × 10 ms.
    const TStatus Started = D.StartProgram("touch", {Odd}, Tmp.path());
    ASSERT_TRUE(Started.Ok()) << Started.Error().FullText().toStdString();
    for (int I = 0; I < 500 && !QFile::exists(Tmp.path() + "/" + Odd); ++I)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(Tmp.path() + "/" + Odd));
    // Had a shell split the argument at ';', a second command would have made this file.
    EXPECT_FALSE(QFile::exists(Tmp.path() + "/hacked"));

    const TStatus Missing = D.StartProgram(Tmp.path() + "/no-such-program", {}, QString());
    ASSERT_FALSE(Missing.Ok());
    EXPECT_TRUE(Missing.Error().Message.contains("cannot be found")) << Missing.Error().Message.toStdString();
    EXPECT_FALSE(D.StartProgram(QString(), {}, QString()).Ok());
    // A file that is not executable is refused too.
    ASSERT_TRUE(Touch(Tmp.path() + "/plain.txt"));
    EXPECT_FALSE(D.StartProgram(Tmp.path() + "/plain.txt", {}, QString()).Ok());
}

// Arguments reach the program with their bytes: a file name that is not UTF-8 is the very file.
TEST(QtDesktop, StartProgramPassesTheBytesOfFileNames)
{
    TestApp();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    // The name holds bytes that are not UTF-8; DecodeFileName must turn them into a QString that
    // StartProgram encodes back to the same bytes, or touch makes a different file.
    const QByteArray Target = QFile::encodeName(Tmp.path()) + "/caf\xe9 \xff.txt";
    TQtDesktop D;
    const TStatus Started = D.StartProgram("touch", {DecodeFileName(Target)}, QString());
    ASSERT_TRUE(Started.Ok()) << Started.Error().FullText().toStdString();
    struct stat St {};
    QElapsedTimer Wait;
    Wait.start();
    // Polled for up to 20 s, because the program runs on its own.
    while (::stat(Target.constData(), &St) != 0 && Wait.elapsed() < 20000)
        QThread::msleep(10);
    EXPECT_EQ(::stat(Target.constData(), &St), 0);
    ::unlink(Target.constData());
    // A working folder that does not exist is an error, not a silent nothing.
    const TStatus Gone = D.StartProgram("touch", {"x"}, DecodeFileName(QFile::encodeName(Tmp.path()) + "/gone\xff"));
    ASSERT_FALSE(Gone.Ok());
    EXPECT_TRUE(Gone.Error().Message.startsWith("Cannot start")) << Gone.Error().Message.toStdString();
    // The system's reason is the cause beneath the message.
    EXPECT_EQ(Gone.Error().Cause, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST(QtDesktop, WallpaperOfAMissingFileIsAnError)
{
    TestApp();
    TQtDesktop D;
    const TStatus Set = D.SetWallpaper("/no/such/wallpaper.bmp");
    ASSERT_FALSE(Set.Ok());
    EXPECT_TRUE(Set.Error().Message.contains("does not exist"));
    // Both of these return a bare bool, so a missing path can only show up as false.
    EXPECT_FALSE(D.OpenFolder("/no/such/folder"));
    EXPECT_FALSE(D.ShowInFileManager("/no/such/file.jpg"));
}
