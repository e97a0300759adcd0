/*
 * Finds, loads, compiles and runs the scripts under the host's folder. ScanScripts walks the
 * folder tree, guarding against linked folders that lead back, and LoadScript reads each .pas
 * file's header into Scripts, which owns every TScript. RunScript recompiles a script whose file
 * or includes changed, then runs it on a thread of its own with a large stack while the host
 * thread waits in an event loop. OnHostThread carries each API function added through AddFunction,
 * and each engine dialog, back to the host thread. The run's output is cut by OutputToKeep and
 * appended to Output, with OnOutput and OnRunningChanged telling the window.
 */
#include "vdScriptHost.h"
#include "vdCustomSort.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <exception>

#include "ScriptEngine.h"
#include "vdScriptFiles.h"

namespace {

// A trailing slash lets later code append names directly, as in ScriptsDir + "include/"; "/s"
// becomes "/s/".
QString withSlash(const QString& dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

double modifiedTime(const QString& fileName)
{
    // The name is converted to the file system's encoding; RunScript compares the result with
    // FileTime to notice an edited file.
    return vscript::fileModified(QFile::encodeName(fileName).toStdString());
}

// A run that fails inside the engine ends as a run-time error in the output, never as an
// exception through the window's event loop.
vscript::RunResult runGuarded(const vscript::CompiledProgram& program, const vscript::RunOptions& options)
{
    // On an exception the result holds only the error message, at line and column 0 because no
    // position is known.
    vscript::RunResult result;
    try {
        return program.run(options);
    } catch (const vscript::ScriptEngineError& e) {
        result.messages.add(vscript::MsgKind::RuntimeError,
                            std::string(vscript::ScriptEngineError::className()) + ": " + e.what(), 0, 0);
    } catch (const std::exception& e) {
        result.messages.add(vscript::MsgKind::RuntimeError, std::string("Script run failed: ") + e.what(), 0, 0);
    } catch (...) {
        result.messages.add(vscript::MsgKind::RuntimeError, "Script run failed", 0, 0);
    }
    return result;
}

} // namespace

TResult<bool> ReadScriptLines(const QString& fileName, QStringList& lines, QString* text)
{
    // Cleared first, so a caller sees an empty list whenever the result is not true.
    lines.clear();
    TResult<std::optional<QByteArray>> read = ReadRegularFile(fileName);
    if (!read)
        return read.Error();
    // No value means the file is missing: false rather than an error.
    if (!read.Value())
        return false;
    const QString s = QString::fromStdString(vscript::scriptTextToUtf8(read.Value()->toStdString()));
    lines = SplitTextLines(s);
    if (text)
        *text = s;
    return true;
}

// The engine's own dialogs (ShowMessage, InputBox), asked from the run's thread and shown on the
// host's thread.
class TScriptHost::TThreadDialogs : public vscript::ScriptDialogs {
public:
    TThreadDialogs(TScriptHost& host) : host_(host) {}
    // The window's real dialogs, set by RunScript before each threaded run; while null,
    // showMessage does nothing and inputQuery returns false.
    vscript::ScriptDialogs* target = nullptr;
    void showMessage(const std::string& text) override
    {
        host_.OnHostThread([&] {
            if (target)
                target->showMessage(text);
        });
    }
    bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        bool ok = false;
        // OnHostThread blocks until the dialog closes, so value is filled in before this returns.
        host_.OnHostThread([&] { ok = target && target->inputQuery(caption, prompt, value); });
        return ok;
    }

private:
    TScriptHost& host_;
};

TScriptHost::TScriptHost(const QString& scriptsDir)
    : ScriptsDir(withSlash(scriptsDir)), ConfigDir(withSlash(scriptsDir) + QStringLiteral("config/")),
      apiUnit_(std::make_shared<vscript::HostUnit>("Form.Main")), engine_(std::make_unique<vscript::ScriptEngine>())
{
    // The engine searches the scripts folder and its include subfolder.
    engine_->scriptPaths.push_back(QFile::encodeName(ScriptsDir).toStdString());
    engine_->scriptPaths.push_back(QFile::encodeName(ScriptsDir + QStringLiteral("include/")).toStdString());
    engine_->addUnit(apiUnit_);
    hostContext_ = this;
    // Created on the constructing thread, whose identity OnHostThread uses as the host thread.
    hostObject_ = std::make_unique<QObject>();
    threadDialogs_ = std::make_unique<TThreadDialogs>(*this);
}

TScriptHost::~TScriptHost() = default;

void TScriptHost::OnHostThread(const std::function<void()>& f)
{
    // Called on the host thread itself, f runs directly; a blocking queued call to its own thread
    // would never return.
    if (QThread::currentThread() == hostObject_->thread()) {
        f();
        return;
    }
    std::exception_ptr failure;
    // Blocks this thread until the host's event loop runs f, so references captured by f stay
    // valid; an exception is carried back and rethrown here rather than leaving the host's event
    // loop. The host thread must be processing events, as RunScript's loop does.
    QMetaObject::invokeMethod(
        hostObject_.get(),
        [&] {
            try {
                f();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TScriptHost::AddFunction(const std::string& header, std::function<void(vscript::HostCall&)> handler)
{
    apiUnit_->addFunction(header, [this, handler = std::move(handler)](vscript::HostCall& call) {
        // call is captured by reference, which holds because OnHostThread waits for the handler to
        // finish.
        OnHostThread([&] { handler(call); });
    });
}

TScript* TScriptHost::LoadScript(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile()) {
        // A script whose file is gone leaves Scripts, which frees its TScript.
        std::erase_if(Scripts, [&](const std::unique_ptr<TScript>& s) { return s->FileName == fileName; });
        return nullptr;
    }
    const double time = modifiedTime(fileName);
    QStringList lines;
    // Unreadable, empty and hidden scripts (judged by the first line) are not loaded.
    if (const TResult<bool> read = ReadScriptLines(fileName, lines);
        !read || !read.Value() || lines.isEmpty() || TScript::IsHiddenLine(lines.first()))
        return nullptr;
    auto script = std::make_unique<TScript>(ConfigDir);
    // Compiling is left to the first RunScript.
    script->Compiled = false;
    script->FileName = fileName;
    script->FileTime = time;
    script->ReadHeader(lines);
    Scripts.push_back(std::move(script));
    return Scripts.back().get();
}

void TScriptHost::ScanFolder(const QString& folder, int depth, std::vector<TScriptEntry>& out, QStringList& open)
{
    // A linked folder that leads back into one being scanned would never end.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty for a link that leads nowhere. open holds the folders on the
    // current path only (popped at the end), so a link from a/b back to a is skipped.
    if (canonical.isEmpty() || open.contains(canonical))
        return;
    open.append(canonical);
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : entries) {
        // Dot-named entries are skipped although QDir::Hidden lists them.
        if (fi.fileName().startsWith(QLatin1Char('.')))
            continue;
        if (fi.isDir()) {
            const QString sub = fi.canonicalFilePath();
            if (sub.isEmpty() || open.contains(sub))
                continue;
            // Each folder entry comes before its contents, one depth deeper.
            out.push_back({true, depth, fi.absoluteFilePath(), nullptr});
            ScanFolder(fi.absoluteFilePath(), depth + 1, out, open);
        } else if (fi.suffix().toLower() == QLatin1String("pas")) {
            if (TScript* s = LoadScript(fi.absoluteFilePath()))
                out.push_back({false, depth, s->FileName, s});
        }
    }
    open.removeLast();
}

std::vector<TScriptHost::TScriptEntry> TScriptHost::ScanScripts()
{
    // Every earlier TScript is freed, so pointers from an earlier scan no longer hold.
    Scripts.clear();
    std::vector<TScriptEntry> out;
    QStringList open;
    if (QFileInfo(ScriptsDir).isDir())
        ScanFolder(ScriptsDir, 0, out, open);
    return out;
}

size_t TScriptHost::OutputToKeep(const std::string& output) const
{
    // Output shorter than MaxOutputLines bytes cannot hold more lines than allowed; a negative
    // limit counts as 0, which keeps nothing.
    if (output.size() <= MaxOutputBytes && output.size() < size_t(std::max(MaxOutputLines, 0)))
        return output.size();
    // Cut at a line end, so that no line and no UTF-8 sequence is split.
    size_t keep = 0;
    for (int lines = 0; lines < MaxOutputLines; ++lines) {
        const size_t end = output.find('\n', keep);
        // Keeps whole lines ending below MaxOutputBytes. With a 10-byte limit, "abc\ndefghij\nk"
        // keeps 4 bytes, since the second line ends at 11; "abc\nde" with a limit of 2 lines keeps
        // all 6, its unterminated tail fitting.
        if (end == std::string::npos || end >= MaxOutputBytes)
            return end == std::string::npos && output.size() <= MaxOutputBytes ? output.size() : keep;
        keep = end + 1;
    }
    return keep;
}

void TScriptHost::AddOutput(const QString& text)
{
    const QStringList lines = SplitTextLines(text);
    // A non-empty text that splits into no lines still adds one empty line.
    if (lines.isEmpty() && !text.isEmpty())
        Output.append(QString());
    Output.append(lines);
    if (OnOutput)
        OnOutput();
}

void TScriptHost::AddLine(const QString& line)
{
    Output.append(line);
    if (OnOutput)
        OnOutput();
}

bool TScriptHost::RunScript(TScript* script)
{
    // False only for a null script or a run already going, as when the event loop below re-enters.
    if (!script || running_)
        return false;
    CurrentScript = script;
    Output.clear();
    struct Reset {
        TScript*& cur;
        ~Reset() { cur = nullptr; }
    } reset{CurrentScript};

    const double time = modifiedTime(script->FileName);
    // Recompiled when the file's time changed, the program is gone, or an included file changed.
    if (script->Compiled && (time != script->FileTime || !script->Program || script->Program->includesChanged()))
        script->Compiled = false;

    if (!script->Compiled) {
        if (script->FileName.isEmpty()) {
            AddOutput(QStringLiteral("Error: script filename is empty!"));
            return true;
        }
        QStringList lines;
        QString text;
        if (const TResult<bool> read = ReadScriptLines(script->FileName, lines, &text); !read || !read.Value()) {
            AddOutput(QStringLiteral("Cannot read the script file \"%1\".").arg(script->FileName));
            if (!read)
                AddOutput(read.Error().FullText().replace(QLatin1String("\n\n"), QLatin1String(": ")));
            return true;
        }
        // Set before compiling; a failed compile still leaves Compiled false, so the next run
        // tries again.
        script->FileTime = time;
        script->Program.reset();
        try {
            script->Program = engine_->compile(text.toStdString());
        } catch (const vscript::ScriptEngineError& e) {
            AddOutput(QStringLiteral("Script compilation failed."));
            AddOutput(QString::fromLatin1(vscript::ScriptEngineError::className()) + QStringLiteral(": ") +
                      QString::fromStdString(e.what()));
            return true;
        } catch (const std::exception& e) {
            AddOutput(QStringLiteral("Script compilation failed."));
            AddOutput(QStringLiteral("Exception: ") + QString::fromStdString(e.what()));
            return true;
        } catch (...) {
            AddOutput(QStringLiteral("Script compilation failed."));
            return true;
        }
        // Messages are shown even without errors, such as warnings.
        if (!script->Program->messages().empty())
            AddOutput(QString::fromStdString(script->Program->messages().asText()));
        if (script->Program->hasErrors()) {
            script->Program.reset();
            return true;
        }
        script->Compiled = true;
    }

    vscript::RunOptions options;
    options.hostContext = hostContext_;
    options.dialogs = dialogs_;
    options.stepBudget = StepBudget;
    options.cancel = &cancel_;
    // Cleared for each run, so an earlier stop does not end this one.
    cancel_ = false;
    running_ = true;
    // From here, every return or exception clears running_ and tells the window.
    struct EndRun {
        TScriptHost& host;
        ~EndRun()
        {
            host.running_ = false;
            if (host.OnRunningChanged)
                host.OnRunningChanged(false);
        }
    } endRun{*this};
    if (OnRunningChanged)
        OnRunningChanged(true);
    vscript::RunResult result;
    // This copy keeps the program alive for the run even if script->Program is reset meanwhile.
    const std::shared_ptr<const vscript::CompiledProgram> program = script->Program;
    if (QCoreApplication::instance() && QThread::currentThread() == hostObject_->thread()) {
        // The run's own thread, with room for the engine's stack limit; this thread waits in an
        // event loop that carries out the run's API calls and the user's Stop.
        threadDialogs_->target = dialogs_;
        // The engine's dialog calls from the run's thread are routed through TThreadDialogs to the
        // host thread.
        options.dialogs = dialogs_ ? threadDialogs_.get() : nullptr;
        constexpr size_t kStack = size_t{16} << 20;
        // Half of the 16 MiB stack (8 MiB) goes to the engine, leaving room above its limit.
        options.stackLimit = kStack / 2;
        std::unique_ptr<QThread> thread(QThread::create([&] { result = runGuarded(*program, options); }));
        thread->setStackSize(static_cast<uint>(kStack));
        QEventLoop loop;
        // Queued, so a thread that finishes before exec starts still ends the loop once it runs.
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread->start();
        loop.exec();
        // Waits until the thread has fully ended before it is destroyed.
        thread->wait();
    } else {
        result = runGuarded(*program, options);
    }
    const size_t keep = OutputToKeep(result.output);
    if (keep < result.output.size()) {
        const size_t total = result.output.size();
        result.output.resize(keep);
        result.output.shrink_to_fit();
        AddOutput(QString::fromStdString(result.output));
        AddLine(QStringLiteral("(The output is cut here: the script printed %1 bytes.)").arg(total));
    } else if (!result.output.empty()) {
        AddOutput(QString::fromStdString(result.output));
    }
    // A failed run says where it stopped instead of ending silently.
    if (!result.messages.empty())
        AddOutput(QString::fromStdString(result.messages.asText()));
    // True when the run left anything in Output.
    return !Output.isEmpty();
}
