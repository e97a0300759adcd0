// TFormatConverter: the workers that convert picture files, and the conversion of one file.
#include "vdFormatConverter.h"

#include "FileOperations.h"
#include "FileNameCodec.h"
#include "FileQueries.h"
#include "FittedLoading.h"
#include "JpegMetadata.h"
#include "PhotoSaving.h"
#include "PngMetadata.h"
#include "TBitmap32.h"
#include "TGuiPoster.h"
#include "ThreadPriority.h"
#include "vdImageItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>

namespace {

// A free name in Target's folder with Target's extension (the saver picks the format by it),
// hidden, so that a file manager does not show it while it is being written. Its added parts would
// push a name near the file system's limit past it: the name is shortened to leave them room.
QString TempNameFor(const QString& Target)
{
    const QString folder = ExtractFolderPart(Target);
    QString name = ExtractNamePart(Target);
    const int dot = name.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    constexpr qsizetype kMostNameBytes = 255;
    const qsizetype added = EncodeFileName(QStringLiteral("..part") + ext).size() + 8;
    while (!name.isEmpty() && EncodeFileName(name).size() + added > kMostNameBytes)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + QStringLiteral(".") + name + QStringLiteral(".part") +
                                  QString::number(QRandomGenerator::global()->generate(), 16) + ext;
        if (!PathExists(candidate))
            return candidate;
    }
    return QString();
}

} // namespace

TConvertOutcome ConvertPictureFile(const TConvertTask& Task, const std::function<bool()>& Cancelled)
{
    TConvertOutcome out;
    out.WorkedOn = std::this_thread::get_id();
    auto cancelled = [&] { return Cancelled && Cancelled(); };
    if (Task.Target.isEmpty() || Task.Target == Task.Source) {
        out.Error = QStringLiteral("The file already has that format.");
        return out;
    }
    if (PathExists(Task.Target)) {
        out.Error = QStringLiteral("A file of that name exists.");
        return out;
    }
    if (cancelled())
        return out;
    TResult<std::unique_ptr<TBitmap32>> loaded = LoadImageFile(Task.Source, Task.SourceFormat);
    if (!loaded || loaded.Value()->Empty()) {
        out.Error = IsFile(Task.Source) ? QStringLiteral("The picture could not be read.")
                                        : QStringLiteral("The file could not be found.");
        out.Cause = loaded ? QString() : loaded.Error().FullText();
        return out;
    }
    std::unique_ptr<TBitmap32> bitmap = std::move(loaded).Value();
    // A camera photo is written upright, with its EXIF (orientation reset), XMP and colour
    // profile where the target format holds them: the copy must not turn sideways or lose them.
    TJpegMetadata metadata;
    if (Task.SourceFormat == ifPNG) {
        // A PNG's pixels are written as stored: its orientation stays as it was.
        if (ReadPngMetadataFile(Task.Source, metadata))
            metadata.KeepOrientation = true;
        else
            metadata = TJpegMetadata();
    } else if (!ReadJpegMetadataFile(Task.Source, metadata))
        metadata = TJpegMetadata();
    ApplyExifOrientation(Task.Source, bitmap.get());
    if (cancelled())
        return out;
    const QString temp = TempNameFor(Task.Target);
    if (temp.isEmpty()) {
        out.Error = QStringLiteral("No temporary file could be made in the target's folder.");
        return out;
    }
    TMetadataKept kept;
    if (const TStatus saved = SaveImageFileWithMetadata(*bitmap, temp, metadata, kept); !saved) {
        if (PathExists(temp))
            (void)QFile::remove(temp);
        out.Error = QStringLiteral("The picture could not be written in that format.");
        out.Cause = saved.Error().FullText();
        return out;
    }
    bitmap.reset();
    // The last point of no return: a cancel now drops the written copy.
    if (cancelled()) {
        (void)QFile::remove(temp);
        return out;
    }
    // Moved to the target without replacing anything that appeared meanwhile.
    if (const TStatus moved = ShellMoveFile(temp, Task.Target); !moved) {
        (void)QFile::remove(temp);
        out.Error = QStringLiteral("The converted file could not be put in place.");
        out.Cause = moved.Error().FullText();
        return out;
    }
    out.Written = true;
    return out;
}

struct TFormatConverter::TShared {
    std::vector<TConvertTask> tasks;
    std::atomic<size_t> next{0};
    std::atomic<bool> cancel{false};
};

TFormatConverter::TFormatConverter() : poster_(std::make_unique<TGuiPoster>()) {}

TFormatConverter::~TFormatConverter()
{
    if (shared_)
        shared_->cancel = true;
    for (std::thread& t : workers_)
        if (t.joinable())
            t.join();
    poster_->Shutdown();
}

bool TFormatConverter::Start(std::vector<TConvertTask> Tasks, TEvents Events, int Workers)
{
    if (running_)
        return false;
    for (std::thread& t : workers_)
        if (t.joinable())
            t.join();
    workers_.clear();
    tasks_ = Tasks;
    events_ = std::move(Events);
    done_ = 0;
    finishedWorkers_ = 0;
    running_ = true;
    shared_ = std::make_shared<TShared>();
    shared_->tasks = std::move(Tasks);
    if (Workers <= 0) {
        // Each worker holds a decoded picture: a few at a time keep memory in bounds.
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        Workers = std::clamp(cores / 2, 1, 4);
    }
    Workers = std::max(1, std::min(Workers, int(tasks_.size())));
    if (tasks_.empty()) {
        // Nothing to do: the end still comes from the event loop.
        poster_->Post([this] { Finish(); });
        return true;
    }
    for (int w = 0; w < Workers; ++w) {
        std::shared_ptr<TShared> s = shared_;
        TGuiPoster* poster = poster_.get();
        workers_.emplace_back([this, s, poster] {
            // Background work: the window's thread gets the core first.
            LowerThisThreadsPriority();
            for (;;) {
                if (s->cancel)
                    break;
                const size_t i = s->next++;
                if (i >= s->tasks.size())
                    break;
                TConvertOutcome outcome = ConvertPictureFile(s->tasks[i], [&] { return s->cancel.load(); });
                outcome.Index = i;
                poster->Post([this, outcome] { OnOutcome(outcome); });
            }
            poster->Post([this] {
                if (++finishedWorkers_ == int(workers_.size()))
                    Finish();
            });
        });
    }
    return true;
}

void TFormatConverter::Cancel()
{
    if (shared_)
        shared_->cancel = true;
}

void TFormatConverter::OnOutcome(TConvertOutcome Outcome)
{
    ++done_;
    // Copies: a handler may run the event loop (a modal progress bar does), and the end of the
    // run may come in there.
    const int done = done_, total = Total();
    if (auto fileDone = events_.FileDone)
        fileDone(Outcome);
    if (auto progress = events_.Progress)
        progress(done, total);
}

void TFormatConverter::Finish()
{
    for (std::thread& t : workers_)
        if (t.joinable())
            t.join();
    workers_.clear();
    running_ = false;
    const bool cancelled = shared_ && shared_->cancel;
    // The handler may start the next run.
    TEvents events = std::move(events_);
    events_ = {};
    if (events.Finished)
        events.Finished(cancelled);
}

bool TFormatConverter::WaitFinished(int TimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (running_) {
        if (timer.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (running_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
