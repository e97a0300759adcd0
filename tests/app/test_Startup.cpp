// Start-up pieces: '.' as the decimal separator under a German locale, the application object's
// exception net, and the forms.
#include "Forms.h"
#include "TApplication.h"
#include "TFakePrompter.h"
#include "Seams.h"
#include "WindowIni.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "SQLite3Wrap.h"
#include "vdVireldo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Makes the German locale loadable: the installed one, else one generated into Dir with
// localedef (LOCPATH then points there). False when neither works.
bool ProvideGermanLocale(const QString& Dir)
{
    // An installed German locale is enough: setlocale returns non-null when it loads, and the
    // locale is put straight back to "C" so the test process itself keeps its own number format.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        std::setlocale(LC_ALL, "C");
        return true;
    }
    // QProcess::execute returns the tool's exit code, or a negative value when localedef cannot be
    // started or crashes; any non-zero result gives up.
    const int Rc = QProcess::execute(QStringLiteral("localedef"),
                                     {"-i", "de_DE", "-f", "UTF-8", Dir + QStringLiteral("/de_DE.UTF-8")});
    if (Rc != 0)
        return false;
    // Overwritten and exported, so the setlocale call below and every child forked later look for
    // locales in Dir.
    setenv("LOCPATH", QFile::encodeName(Dir).constData(), 1);
    const bool Ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::setlocale(LC_ALL, "C");
    return Ok;
}

// Throws on a QEvent::User event and passes every other event to QObject, so the application
// object's exception handling can be exercised.
class TThrowing : public QObject {
public:
    bool event(QEvent* E) override
    {
        if (E->type() == QEvent::User)
            throw std::runtime_error("disk on fire");
        return QObject::event(E);
    }
};

// One application object per process: the function-local static builds it on the first call and
// hands the same object to each later test.
TApplication& App()
{
    static int Argc = 1;
    static char Name[] = "test";
    static char* Argv[] = {Name, nullptr};
    // Never destroyed: Qt's own globals may be gone by the time static objects die.
    static TApplication* A = new TApplication(Argc, Argv);
    return *A;
}

} // namespace

TEST(Startup, DecimalSeparatorIsPointUnderGermanLocale)
{
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    if (!ProvideGermanLocale(Tmp.path()))
        GTEST_SKIP() << "no German locale and localedef cannot make one";

    // The locale change and the child's own application object stay out of the test process; the
    // child reports only through its exit code.
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // Set before TApplication is built so that its locale set-up picks German and the decimal
        // point becomes ','.
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        int Argc = 1;
        char Name[] = "vireldo";
        char* Argv[] = {Name, nullptr};
        // QApplication takes the user's locale for the C library too.
        TApplication A(Argc, Argv);
        // 77 is the child's signal to the parent that German never took effect, which the parent
        // turns into a skip rather than a failure.
        if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
            _exit(77);
        SetProcessDecimalSeparator();
        char Buf[32];
        std::snprintf(Buf, sizeof Buf, "%.2f", 1.5);
        if (std::strcmp(Buf, "1.50") != 0)
            _exit(10);
        if (std::strtod("2.5", nullptr) != 2.5)
            _exit(11);
        TWindowIni Ini;
        // Under ',' this value would be written as "45000,25"; the text must read "45000.25" and
        // the float must come back unchanged.
        Ini.WriteFloat("Settings", "DBBackupDate", 45000.25);
        if (Ini.ReadString("Settings", "DBBackupDate") != QLatin1String("45000.25") ||
            Ini.ReadFloat("Settings", "DBBackupDate", 0) != 45000.25)
            _exit(12);
        // _exit rather than exit, so the forked copy does not run static destructors or gtest's
        // end-of-run code a second time.
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // A crash or a signal in the child fails here, before its exit code is read.
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 77)
        GTEST_SKIP() << "the German locale did not take effect";
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "10: printf, 11: strtod, 12: Window.ini numbers";
}

// A whole run under a German locale: start with a folder and a backup, scan, close. Every number
// the program writes (window state, settings, catalogue dates) keeps its point and its value.
TEST(Startup, AWholeRunUnderGermanLocaleKeepsItsNumbers)
{
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    if (!ProvideGermanLocale(Tmp.path()))
        GTEST_SKIP() << "no German locale and localedef cannot make one";
    const QString Dir = Tmp.path() + QStringLiteral("/");
    ASSERT_TRUE(QDir().mkpath(Dir + "pics"));
    ASSERT_TRUE(QDir().mkpath(Dir + "backup"));
    QImage Img(80, 60, QImage::Format_RGB32);
    Img.fill(Qt::darkCyan);
    ASSERT_TRUE(Img.save(Dir + "pics/one.png", "PNG"));

    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int Argc = 1;
        char Name[] = "vireldo";
        char* Argv[] = {Name, nullptr};
        TApplication A(Argc, Argv);
        if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
            _exit(77);
        SetProcessDecimalSeparator();
        TFakePrompter Prompter;
        TScopedSeams Seams(&Prompter, nullptr);
        TFMainStart Start;
        Start.ProgramDir = Dir;
        Start.Options.OptPath = {true, true, Dir + "pics"};
        Start.Options.OptBackup = {true, true, Dir + "backup"};
        TForms Forms = CreateForms(Start);
        if (Forms.FMain->StartFailed())
            _exit(10);
        Forms.FMain->show();
        TVireldo* Core = Forms.FMain->Core();
        // qWaitFor keeps the event loop running for up to 20 seconds until loading is idle and the
        // one picture is visible.
        if (!QTest::qWaitFor([&] { return Core->LoadState() == lsIdle && Core->VisibleItems.size() == 1; }, 20000))
            _exit(11);
        Forms.FMain->close();
        // The one box: the backup's success.
        _exit(Prompter.Prompts.size() == 1 && Prompter.Prompts[0].Icon != TMsgIcon::Error ? 0 : 12);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 77)
        GTEST_SKIP() << "the German locale did not take effect";
    ASSERT_EQ(WEXITSTATUS(Status), 0) << "10: start failed, 11: no scan, 12: an error box or none";

    TWindowIni Ini;
    ASSERT_TRUE(Ini.Load(Dir + "Window.ini"));
    const QString BackupDate = Ini.ReadString("Settings", "DBBackupDate");
    // A bare day number: a five-digit whole part starting with 4, a point, then the fraction of
    // the day.
    EXPECT_TRUE(QRegularExpression("^4\\d{4}\\.\\d+$").match(BackupDate).hasMatch()) << BackupDate.toStdString();
    EXPECT_TRUE(QFileInfo(Dir + "backup/Vireldo.db").isFile());

    QFile Settings(Dir + "data/Vireldo.ini");
    ASSERT_TRUE(Settings.open(QIODevice::ReadOnly));
    const QString SettingsText = QString::fromUtf8(Settings.readAll());
    // A "=" followed by a number with a comma decimal anywhere in the settings file means a value
    // was written with the German separator.
    EXPECT_FALSE(SettingsText.contains(QRegularExpression("=\\s*-?\\d+,\\d"))) << SettingsText.toStdString();

    // The file's date went into the catalogue as a number, not as text cut at a comma.
    TSQLiteDatabase Db(QFile::encodeName(Dir + "Vireldo.db").toStdString());
    // typeof() reports "real" only when the value went in as a number; a string cut at the comma
    // would report "text".
    TSQLiteStatement St = Db.Prepare("SELECT typeof(ModifiedDate), ModifiedDate FROM Images");
    ASSERT_TRUE(St.Step());
    EXPECT_EQ(St.ColumnText(0), "real");
    // Unix milliseconds turned into a day count that starts 25569 days earlier: a file dated at
    // the epoch gives 25569.0, and twelve hours later gives 25569.5. The tolerance is two seconds
    // expressed in days.
    const double Expected = QFileInfo(Dir + "pics/one.png").lastModified().toMSecsSinceEpoch() / 86400000.0 + 25569.0;
    EXPECT_NEAR(St.ColumnDouble(1), Expected, 1.0 / 86400.0 * 2);
}

TEST(Startup, AnExceptionInAnEventHandlerIsShownNotPropagated)
{
    App();
    TFakePrompter Prompter;
    TScopedSeams Seams(&Prompter, nullptr);
    TThrowing Obj;
    QEvent E(QEvent::User);
    // sendEvent runs through the application object, which must catch the throw and turn it into
    // exactly one Error prompt carrying the exception's message.
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&Obj, &E));
    ASSERT_EQ(Prompter.Prompts.size(), 1u);
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Error");
    EXPECT_EQ(Prompter.Prompts[0].Text, "disk on fire");
    EXPECT_EQ(Prompter.Prompts[0].Icon, TMsgIcon::Error);
}

TEST(Startup, FormsAreCreatedWithTheMainWindowFirst)
{
    App();
    TFakePrompter Prompter;
    TScopedSeams Seams(&Prompter, nullptr);
    QTemporaryDir Tmp;
    TFMainStart Start;
    Start.ProgramDir = Tmp.path();
    TForms Forms = CreateForms(Start);
    ASSERT_TRUE(Forms.FMain);
    EXPECT_EQ(Forms.FMain->windowTitle(), "Vireldo");
    // ProgramDir gains a trailing '/', and DataDir is that folder plus "data/".
    EXPECT_EQ(Forms.FMain->ProgramDir(), Tmp.path() + "/");
    EXPECT_EQ(Forms.FMain->DataDir(), Tmp.path() + "/data/");
    // Every secondary form must exist, carry its own objectName and stay hidden once creation is
    // done.
    for (auto [Form, Name] : {std::pair{static_cast<QWidget*>(Forms.FViewer.get()), "FViewer"},
                              {Forms.FSettings.get(), "FSettings"},
                              {Forms.FEditor.Editor.data(), "FEditor"},
                              {Forms.FSelectItems.get(), "FSelectItems"},
                              {Forms.FHTTP.get(), "FHTTP"}}) {
        ASSERT_TRUE(Form);
        EXPECT_EQ(Form->objectName(), Name);
        EXPECT_FALSE(Form->isVisible());
    }
    EXPECT_TRUE(Prompter.Prompts.empty());
}

TEST(Startup, ProgramFolderIsTheExecutablesFolder)
{
    const QString Dir = ProgramFolder();
    EXPECT_TRUE(Dir.endsWith('/'));
    // program_invocation_name is glibc's argv[0]; its file name has to be a file inside the folder
    // that ProgramFolder reports.
    EXPECT_TRUE(QFileInfo(Dir + QFileInfo(QFile::decodeName(program_invocation_name)).fileName()).isFile())
        << Dir.toStdString();
}
