// A quit signal while the start-up shows a box (here: the start folder does not exist): the box
// closes and the program ends at once with status 0, instead of running on with an empty window
// until a second signal.
#include "AssembledProgram.h"
#include "RunProgram.h"

#include <QTimer>

#include <csignal>

namespace {

class QuitAtStartup : public AssembledProgram {};

} // namespace

TEST_F(QuitAtStartup, TheProgramEndsWhileItsStartBoxIsOpen)
{
    TFMainStart S;
    S.ProgramDir = Tmp.path();
    S.Options.OptPath = {true, true, Tmp.filePath("no such folder")};
    int Shown = 0;
    Prompter.WhileShown = [&](const TFakePrompter::TPrompt& P) {
        ++Shown;
        EXPECT_EQ(P.Caption, "Invalid Directory Path");
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(QTest::qWaitFor([this] { return Prompter.Abandoned(); }, 10000)) << "the signal went unheard";
    };
    // A program that runs on after the signal is ended here, with a status of its own.
    QTimer Watchdog;
    Watchdog.setSingleShot(true);
    QObject::connect(&Watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    Watchdog.start(30000);
    const int Result = RunProgram(App(), S);
    EXPECT_EQ(Result, 0) << "the program ran on after the signal";
    EXPECT_EQ(Shown, 1);
    // It closed as its window's close box does: the settings are written.
    EXPECT_TRUE(QFileInfo(Tmp.filePath("data/Vireldo.ini")).isFile());
}
