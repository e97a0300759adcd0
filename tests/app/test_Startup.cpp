// Start-up pieces: '.' as the decimal separator under a German locale, the application object's
// exception net, and the forms.
#include "Forms.h"
#include "TApplication.h"
#include "TFakePrompter.h"
#include "Seams.h"
#include "WindowIni.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        std::setlocale(LC_ALL, "C");
        return true;
    }
    const int Rc = QProcess::execute(QStringLiteral("localedef"),
                                     {"-i", "de_DE", "-f", "UTF-8", Dir + QStringLiteral("/de_DE.UTF-8")});
    if (Rc != 0)
        return false;
    setenv("LOCPATH", QFile::encodeName(Dir).constData(), 1);
    const bool Ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::setlocale(LC_ALL, "C");
    return Ok;
}

class TThrowing : public QObject {
public:
    bool event(QEvent* E) override
    {
        if (E->type() == QEvent::User)
            throw std::runtime_error("disk on fire");
        return QObject::event(E);
    }
};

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

    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        int Argc = 1;
        char Name[] = "vireldo";
        char* Argv[] = {Name, nullptr};
        // QApplication takes the user's locale for the C library too.
        TApplication A(Argc, Argv);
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
        Ini.WriteFloat("Settings", "DBBackupDate", 45000.25);
        if (Ini.ReadString("Settings", "DBBackupDate") != QLatin1String("45000.25") ||
            Ini.ReadFloat("Settings", "DBBackupDate", 0) != 45000.25)
            _exit(12);
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 77)
        GTEST_SKIP() << "the German locale did not take effect";
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "10: printf, 11: strtod, 12: Window.ini numbers";
}

TEST(Startup, AnExceptionInAnEventHandlerIsShownNotPropagated)
{
    App();
    TFakePrompter Prompter;
    TScopedSeams Seams(&Prompter, nullptr);
    TThrowing Obj;
    QEvent E(QEvent::User);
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
    EXPECT_EQ(Forms.FMain->ProgramDir(), Tmp.path() + "/");
    EXPECT_EQ(Forms.FMain->DataDir(), Tmp.path() + "/data/");
    for (auto [Form, Name] : {std::pair{Forms.FViewer.get(), "FViewer"}, {Forms.FSettings.get(), "FSettings"},
                              {Forms.FEditor.get(), "FEditor"}, {Forms.FSelectItems.get(), "FSelectItems"},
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
    EXPECT_TRUE(QFileInfo(Dir + QFileInfo(QFile::decodeName(program_invocation_name)).fileName()).isFile()) << Dir.toStdString();
}
