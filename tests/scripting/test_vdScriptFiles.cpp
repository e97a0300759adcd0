// The files a script reaches through the API are read and written only when they are regular
// files: a named pipe, a folder, a device or a link that leads nowhere in a file's place is a
// script error naming the file, never a wait in open() on the window's thread. A pipe that is
// opened for reading after all is opened from its other end here, so that a regression fails
// instead of hanging.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "PipeRescue.h"
#include "ScriptRun.h"
#include "TFakePrompter.h"
#include "TIniFile.h"
#include "vdScriptApi.h"
#include "vdScriptFiles.h"
#include "vdScriptHost.h"
#include "vdVireldo.h"

namespace {

std::string native(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

// What stands in a file's place, and how the error names it.
enum class TKind { Pipe, Folder, Device, DanglingLink, Socket };
struct TKindCase {
    TKind Kind;
    const char* What;
};
constexpr TKindCase kKinds[] = {
    {TKind::Pipe, "a named pipe"},
    {TKind::Folder, "a folder"},
    {TKind::Device, "a device"},
    {TKind::DanglingLink, "a link that leads nowhere"},
    {TKind::Socket, "a socket"},
};

// Puts Kind at Path; the socket's descriptor (to close) or -1.
int Place(TKind Kind, const QString& Path)
{
    const std::string p = native(Path);
    switch (Kind) {
    case TKind::Pipe:
        EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0);
        break;
    case TKind::Folder:
        EXPECT_EQ(::mkdir(p.c_str(), 0755), 0);
        break;
    case TKind::Device:
        EXPECT_EQ(::symlink("/dev/null", p.c_str()), 0);
        break;
    case TKind::DanglingLink:
        EXPECT_EQ(::symlink((p + ".gone").c_str(), p.c_str()), 0);
        break;
    case TKind::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        EXPECT_LT(p.size(), sizeof addr.sun_path);
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }
    }
    return -1;
}

// Kind still stands at Path as it was placed: nothing wrote over it or through it.
void ExpectUntouched(TKind Kind, const QString& Path)
{
    struct stat st {};
    ASSERT_EQ(::lstat(native(Path).c_str(), &st), 0) << Path.toStdString();
    switch (Kind) {
    case TKind::Pipe:
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        break;
    case TKind::Folder:
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_TRUE(QDir(Path).isEmpty());
        break;
    case TKind::Device:
    case TKind::DanglingLink:
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_FALSE(QFileInfo::exists(Path + QStringLiteral(".gone")));
        break;
    case TKind::Socket:
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        break;
    }
}

class ScriptFiles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path() + QStringLiteral("/scripts/");
        config_ = root_ + QStringLiteral("config/");
        ASSERT_TRUE(QDir().mkpath(config_));
        host_ = std::make_unique<TScriptHost>(root_);
        services_.Prompter = &prompter_;
        api_ = std::make_unique<TScriptApi>(*host_, core_, services_);
    }
    // Runs the script "t.pas" (its own configuration file is config/t.ini); returns its output.
    QString Run(const QByteArray& Text) { return RunScriptText(*host_, *api_, root_, Text); }
    QTemporaryDir dir_;
    QString root_, config_;
    TVireldo core_;
    TFakePrompter prompter_;
    TScriptServices services_;
    std::unique_ptr<TScriptHost> host_;
    std::unique_ptr<TScriptApi> api_;
};

// Every API function that reads or writes a file, with each kind of thing in the file's place:
// the script gets an error naming the file and what stands there, and that thing is left as it
// was.
TEST_F(ScriptFiles, ApiCallsRefuseAnythingButARegularFile)
{
    struct TCall {
        const char* Name;
        const char* File; // below the config folder
        const char* Code;
    };
    const TCall calls[] = {
        {"LoadStrings", "list.txt", "var a := LoadStrings('list.txt'); WriteLn(IntToStr(Length(a)));"},
        {"SaveStrings", "list.txt", "SaveStrings(['one', 'two'], 'list.txt');"},
        {"ConfigLoad", "other.ini", "if ConfigLoad('other') then WriteLn('there');"},
        {"ConfigReadString", "t.ini", "WriteLn(ConfigReadString('S', 'k', 'default'));"},
        {"ConfigReadSection", "t.ini", "WriteLn(IntToStr(Length(ConfigReadSection('S'))));"},
        {"ConfigWriteString", "t.ini", "ConfigWriteString('S', 'k', 'v');"},
    };
    for (const TCall& call : calls)
        for (const TKindCase& kind : kKinds) {
            SCOPED_TRACE(std::string(call.Name) + " on " + kind.What);
            const QString file = config_ + QLatin1String(call.File);
            const int socket = Place(kind.Kind, file);
            QString out;
            {
                std::unique_ptr<TPipeRescue> rescue;
                if (kind.Kind == TKind::Pipe)
                    rescue = std::make_unique<TPipeRescue>(file);
                out = Run(QByteArray("try\n  ") + call.Code +
                          "\n  WriteLn('no error');\nexcept\n  on E: Exception do WriteLn(E.Message);\nend;\n");
                if (rescue) {
                    EXPECT_EQ(rescue->Rescued(), 0) << "the pipe was opened for reading";
                }
            }
            EXPECT_TRUE(out.contains(file)) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("not a regular file (%1)").arg(QLatin1String(kind.What))))
                << out.toStdString();
            EXPECT_FALSE(out.contains(QStringLiteral("no error"))) << out.toStdString();
            ExpectUntouched(kind.Kind, file);
            if (socket >= 0)
                ::close(socket);
            ASSERT_TRUE(::unlink(native(file).c_str()) == 0 || ::rmdir(native(file).c_str()) == 0);
        }
}

// The same calls on regular files (also through a link) and on missing ones still work.
TEST_F(ScriptFiles, RegularAndMissingFilesReadAndWriteAsBefore)
{
    EXPECT_EQ(Run("WriteLn(IntToStr(Length(LoadStrings('missing.txt'))));\n"
                  "WriteLn(ConfigReadString('S', 'k', 'default'));\n"
                  "if ConfigLoad('other') then WriteLn('there') else WriteLn('new');\n"),
              QStringLiteral("0\ndefault\nnew"));

    // A link to a regular file is followed; the link stays a link.
    QFile real(dir_.path() + QStringLiteral("/real.txt"));
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write("a\nb\nc\n");
    real.close();
    ASSERT_EQ(::symlink(native(real.fileName()).c_str(), native(config_ + "linked.txt").c_str()), 0);
    EXPECT_EQ(Run("WriteLn(IntToStr(Length(LoadStrings('linked.txt'))));\n"
                  "SaveStrings(['x'], 'linked.txt');\n"
                  "WriteLn(LoadStrings('linked.txt')[0]);\n"
                  "ConfigWriteString('S', 'k', 'v');\n"
                  "WriteLn(ConfigReadString('S', 'k', 'default'));\n"),
              QStringLiteral("3\nx\nv"));
    EXPECT_TRUE(QFileInfo(config_ + "linked.txt").isSymLink());
    EXPECT_TRUE(TIniFile(config_ + "t.ini").ValueExists("S", "k"));

    // A configuration file is decoded as before, and written back with its byte-order mark.
    QFile bom(config_ + "bom.ini");
    ASSERT_TRUE(bom.open(QIODevice::WriteOnly));
    bom.write("\xEF\xBB\xBF[S]\nk=\xC3\xA4\n");
    bom.close();
    EXPECT_EQ(Run("if ConfigLoad('bom') then WriteLn(ConfigReadString('S', 'k', ''));\n"
                  "ConfigWriteString('S', 'n', '1');\n"),
              QString::fromUtf8("\xC3\xA4"));
    ASSERT_TRUE(bom.open(QIODevice::ReadOnly));
    EXPECT_EQ(bom.readAll(), QByteArray("\xEF\xBB\xBF[S]\nk=\xC3\xA4\nn=1\n"));
}

// The script files themselves: a pipe among the scripts is not listed (the menu's scan never
// waits on it), and a script file that turned into one since is not run, with the reason shown.
TEST_F(ScriptFiles, AScriptFileThatIsAPipeIsNeitherListedNorRun)
{
    const QString pipe = root_ + QStringLiteral("pipe.pas");
    const QString script = root_ + QStringLiteral("ok.pas");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("// Title: Fine\nWriteLn('fine');\n");
    f.close();
    Place(TKind::Pipe, pipe);
    TPipeRescue rescue(pipe);
    std::vector<TScriptHost::TScriptEntry> scripts;
    for (const TScriptHost::TScriptEntry& e : host_->ScanScripts())
        if (!e.IsFolder)
            scripts.push_back(e);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].Path, script);
    EXPECT_EQ(host_->LoadScript(pipe), nullptr);

    // The file the menu listed is replaced by a pipe before its click.
    TScript* listed = scripts[0].Script;
    ASSERT_TRUE(QFile::remove(script));
    Place(TKind::Pipe, script);
    TPipeRescue rescueScript(script);
    EXPECT_TRUE(host_->RunScript(listed));
    const QString out = host_->Output.join(QLatin1Char('\n'));
    EXPECT_TRUE(out.contains(QStringLiteral("Cannot read the script file"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("not a regular file (a named pipe)"))) << out.toStdString();
    EXPECT_EQ(rescue.Rescued(), 0);
    EXPECT_EQ(rescueScript.Rescued(), 0);
}

// The two checks themselves, on each kind of thing, on a regular file and on a missing one.
TEST_F(ScriptFiles, ReadAndWriteChecksNameWhatStandsInTheFilesPlace)
{
    for (const TKindCase& kind : kKinds) {
        SCOPED_TRACE(kind.What);
        const QString file = dir_.path() + QStringLiteral("/thing");
        const int socket = Place(kind.Kind, file);
        {
            std::unique_ptr<TPipeRescue> rescue;
            if (kind.Kind == TKind::Pipe)
                rescue = std::make_unique<TPipeRescue>(file);
            const TResult<std::optional<QByteArray>> read = ReadRegularFile(file);
            ASSERT_FALSE(read);
            EXPECT_EQ(read.Error().Message,
                      QStringLiteral("The file cannot be read: %1: not a regular file (%2)").arg(file, QLatin1String(kind.What)));
            const TStatus write = CheckWritableFile(file);
            ASSERT_FALSE(write);
            EXPECT_EQ(write.Error().Message,
                      QStringLiteral("The file cannot be written: %1: not a regular file (%2)").arg(file, QLatin1String(kind.What)));
            if (rescue) {
                EXPECT_EQ(rescue->Rescued(), 0);
            }
        }
        if (socket >= 0)
            ::close(socket);
        ASSERT_TRUE(::unlink(native(file).c_str()) == 0 || ::rmdir(native(file).c_str()) == 0);
    }
    const QString missing = dir_.path() + QStringLiteral("/missing");
    const TResult<std::optional<QByteArray>> none = ReadRegularFile(missing);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none.Value().has_value());
    EXPECT_TRUE(CheckWritableFile(missing));
    QFile f(dir_.path() + QStringLiteral("/regular"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bytes");
    f.close();
    const TResult<std::optional<QByteArray>> bytes = ReadRegularFile(f.fileName());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.Value(), QByteArray("bytes"));
    EXPECT_TRUE(CheckWritableFile(f.fileName()));
}

} // namespace
