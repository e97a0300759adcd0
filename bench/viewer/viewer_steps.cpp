// viewer_steps: the assembled program (app/'s forms over a temp program folder, offscreen) timed
// as the user waits for it: every step of the window's thread (each event the application
// dispatches, outermost only) is timed, and the longest ones are reported with what ran.
//
//   viewer_steps browse [COUNT [WIDTHxHEIGHT]]   arrow keys through COUNT JPEGs in the viewer
//   viewer_steps preview [COUNT [WIDTHxHEIGHT]]  the same on the main window's grid, the Preview showing them
//   viewer_steps convert [COUNT [WIDTHxHEIGHT] | FOLDER]  "Convert format > To PNG" of COUNT JPEGs (or
//                                                copies of FOLDER's JPEGs, e.g. from makecorpus), through
//                                                the main window and its progress window, until the
//                                                program settled
//   viewer_steps cancel [COUNT [WIDTHxHEIGHT]]   the same, cancelled in the progress window after the first file
//   viewer_steps memory [SIDE]                   peak memory of the thumbnail, the Preview and the viewer
//                                                of a SIDE x SIDE PNG
//
// Defaults: browse and preview 12 pictures of 6000x4000 with a key every 60 ms; convert and cancel
// 20 of 6000x4000; memory 16000. Add "software" after the mode for the viewer without the
// accelerated canvas.
#include "Forms.h"
#include "TPaintBox32.h"
#include "TApplication.h"
#include "TBitmap32.h"
#include "ImageFiles.h"
#include "vdImageItem.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"
#include "vdCoreTestHooks.h"
#include "vdThumbWorkers.h"
#include "vdPictureConversion.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QProgressDialog>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <typeinfo>

namespace {

// Times each outermost event the application dispatches: the window thread's steps.
class TTimedApp : public TApplication {
public:
    using TApplication::TApplication;

    bool notify(QObject* Receiver, QEvent* Event) override
    {
        if (depth_ > 0 || !measuring_) {
            ++depth_;
            const bool r = TApplication::notify(Receiver, Event);
            --depth_;
            return r;
        }
        // What ran, taken first: the receiver may be gone once its event ran (a deferred delete).
        const int type = int(Event->type());
        const char* className = Receiver->metaObject()->className();
        // A nameless object (a timer) is known by its parent.
        QString objectName = Receiver->objectName();
        if (objectName.isEmpty() && Receiver->parent())
            objectName = QStringLiteral("in %1 %2")
                             .arg(QString::fromLatin1(Receiver->parent()->metaObject()->className()),
                                  Receiver->parent()->objectName());
        ++depth_;
        QElapsedTimer t;
        t.start();
        const double cpuBefore = ThreadCpuMs();
        const bool r = TApplication::notify(Receiver, Event);
        const qint64 ns = t.nsecsElapsed();
        const double cpu = ThreadCpuMs() - cpuBefore;
        --depth_;
        const double ms = double(ns) / 1e6;
        ++steps_;
        if (ms > 50)
            ++over50_;
        if (cpu > 50)
            ++cpuOver50_;
        auto what = [&] {
            return QStringLiteral("%1 to %2 (%3)").arg(type).arg(QString::fromLatin1(className)).arg(objectName);
        };
        if (ms > longest_) {
            longest_ = ms;
            longestCpu_ = cpu;
            what_ = what();
        }
        if (cpu > mostCpu_) {
            mostCpu_ = cpu;
            mostCpuWhat_ = what();
        }
        return r;
    }

    void Measure(bool On)
    {
        measuring_ = On;
        if (On) {
            longest_ = longestCpu_ = mostCpu_ = 0;
            steps_ = over50_ = cpuOver50_ = 0;
            what_.clear();
            mostCpuWhat_.clear();
        }
    }
    double Longest() const { return longest_; }
    double LongestCpu() const { return longestCpu_; }
    long Steps() const { return steps_; }
    long Over50() const { return over50_; }
    const QString& What() const { return what_; }
    // The step that took the most of the window thread's own CPU time: the part of a step that
    // is the program's, not the machine's load.
    double MostCpu() const { return mostCpu_; }
    const QString& MostCpuWhat() const { return mostCpuWhat_; }
    long CpuOver50() const { return cpuOver50_; }

private:
    static double ThreadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }

    int depth_ = 0;
    bool measuring_ = false;
    double longest_ = 0, longestCpu_ = 0, mostCpu_ = 0;
    long steps_ = 0, over50_ = 0, cpuOver50_ = 0;
    QString what_, mostCpuWhat_;
};

// A photo-like picture (smooth gradients and some noise), written by our own encoders.
void MakePhoto(const QString& Path, int W, int H, uint32_t Seed)
{
    TBitmap32 b(W, H);
    uint32_t r = Seed * 2654435761u + 1;
    for (int y = 0; y < H; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            r = r * 1103515245u + 12345u;
            row[x] = Color32(uint8_t((x * 255 / W + Seed * 40) & 0xFF), uint8_t(y * 255 / H),
                             uint8_t(((x ^ y) & 0x3F) + ((r >> 16) & 0x1F)), 255);
        }
    }
    if (!SaveImageFile(&b, Path))
        qFatal("cannot write %s", qPrintable(Path));
}

long StatusKb(const char* Key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return line.mid(int(strlen(Key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts the peak-RSS count afresh from the current size.
void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct TProgram {
    QTemporaryDir tmp;
    QString pics;
    TForms forms;

    TProgram() { pics = tmp.filePath(QStringLiteral("pics")) + "/"; QDir().mkpath(pics); }

    bool Start(bool Accelerated)
    {
        if (!Accelerated) {
            QDir().mkpath(tmp.filePath(QStringLiteral("data")));
            QFile ini(tmp.filePath(QStringLiteral("data/Vireldo.ini")));
            if (ini.open(QIODevice::WriteOnly))
                ini.write("[Acceleration]\nEnabled=0\n");
        }
        TFMainStart s;
        s.ProgramDir = tmp.path();
        s.Options.OptPath = {true, true, pics};
        forms = CreateForms(s);
        if (!forms.FMain || forms.FMain->StartFailed())
            return false;
        forms.FMain->resize(1280, 800);
        forms.FMain->show();
        TVireldo* c = forms.FMain->Core();
        return QTest::qWaitFor(
            [&] { return c->LoadState() == lsIdle && c->Workers().BusyWorkerCount() == 0 && !c->VisibleItems.empty(); },
            600000);
    }
    TVireldo& Core() { return *forms.FMain->Core(); }
};

void Report(const char* What, TTimedApp& App, qint64 Ms)
{
    std::printf("%s: %lld ms in all, %ld window-thread steps, longest %.1f ms (%.1f ms of it CPU; %s), %ld over 50 ms; "
                "most CPU in a step %.1f ms (%s), %ld steps over 50 ms of CPU\n",
                What, static_cast<long long>(Ms), App.Steps(), App.Longest(), App.LongestCpu(), qPrintable(App.What()),
                App.Over50(), App.MostCpu(), qPrintable(App.MostCpuWhat()), App.CpuOver50());
}

QSize ParseSize(const char* Text, QSize Default)
{
    int w = 0, h = 0;
    if (Text && std::sscanf(Text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
        return {w, h};
    return Default;
}

void WritePhotos(TProgram& P, int Count, QSize Size)
{
    std::printf("writing %d JPEGs of %dx%d...\n", Count, Size.width(), Size.height());
    for (int i = 0; i < Count; ++i)
        MakePhoto(P.pics + QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')), Size.width(),
                  Size.height(), uint32_t(i + 1));
}

// Arrow keys as a user taps and holds them, one every 60 ms: two rounds through the folder, to
// Target (the viewer, or the grid with the Preview showing the focused picture).
int Browse(TTimedApp& App, int Count, QSize Size, bool Accelerated, bool InViewer)
{
    TProgram p;
    WritePhotos(p, Count, Size);
    if (!p.Start(Accelerated))
        return 1;
    TVireldo& c = p.Core();
    c.Selection().SelectIndex(0, true, false);
    QWidget* target = p.forms.FMain->ThumbsBox();
    if (InViewer) {
        p.forms.FMain->OpenFocusedInViewer();
        target = p.forms.FViewer;
        if (!target || !target->isVisible())
            return 1;
    } else {
        target->setFocus();
    }
    (void)c.Preview().WaitLoaded();
    const int presses = 2 * Count;
    int sent = 0;
    App.Measure(true);
    QElapsedTimer all;
    all.start();
    QTimer keys;
    keys.setObjectName(QStringLiteral("benchKeys"));
    keys.setInterval(60);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        const Qt::Key key = (sent / Count) % 2 == 0 ? Qt::Key_Right : Qt::Key_Left;
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        if (++sent == presses)
            keys.stop();
    });
    keys.start();
    (void)QTest::qWaitFor([&] { return sent == presses; }, 600000);
    (void)c.Preview().WaitLoaded();
    QTest::qWait(200);
    App.Measure(false);
    const TImageItem* focused = c.Selection().Focused();
    std::printf("%s, %d key presses, focus ends on %s%s\n",
                InViewer ? (Accelerated ? "canvas viewer" : "software viewer") : "main window with the Preview",
                presses, focused ? qPrintable(focused->Name) : "-",
                !InViewer && c.Preview().PreviewBitmap() ? ", its picture decoded for the Preview" : "");
    Report(InViewer ? "browse in the viewer" : "browse in the Preview", App, all.elapsed());
    return 0;
}

// Convert format > To PNG on every picture as a click does it, through the main window: its
// progress window shows, and with Cancel it is cancelled once the first file is done. Measured
// until the conversion ended, the progress window went and the program settled.
int Convert(TTimedApp& App, int Count, QSize Size, const QString& From, bool Cancel)
{
    TProgram p;
    if (From.isEmpty()) {
        WritePhotos(p, Count, Size);
    } else {
        Count = 0;
        QDirIterator it(From, {QStringLiteral("*.jpg")}, QDir::Files);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& f : files)
            Count += QFile::copy(f, p.pics + QFileInfo(f).fileName());
        std::printf("copied %d JPEGs of %s\n", Count, qPrintable(From));
    }
    if (Count == 0 || !p.Start(true))
        return 1;
    TVireldo& c = p.Core();
    const size_t before = c.VisibleItems.size();
    c.Selection().SelectAll();
    QAction* convert = p.forms.FMain->findChild<QAction*>(QStringLiteral("tbConvertPNG"));
    if (!convert || !convert->isEnabled())
        return 1;
    App.Measure(true);
    QElapsedTimer all;
    all.start();
    // Through the event loop, as a click on the menu.
    QTimer::singleShot(0, convert, [convert] { convert->trigger(); });
    bool shown = false, cancelled = false;
    int progressMax = 0;
    qint64 cancelledAt = -1;
    QTimer watch;
    watch.setObjectName(QStringLiteral("benchWatch"));
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The main window's own child: the rest of its tree is not searched.
        auto* dialog = p.forms.FMain->findChild<QProgressDialog*>(QStringLiteral("ConvertProgress"),
                                                                   Qt::FindDirectChildrenOnly);
        if (!dialog)
            return;
        shown = shown || dialog->isVisible();
        progressMax = std::max(progressMax, dialog->value());
        if (Cancel && !cancelled && dialog->value() >= 1) {
            // The dialog's own button, as the user clicks it.
            if (auto* button = dialog->findChild<QPushButton*>()) {
                cancelled = true;
                cancelledAt = all.elapsed();
                QTimer::singleShot(0, button, [button] { button->click(); });
            }
        }
    });
    watch.start();
    (void)QTest::qWaitFor([&] { return c.Conversion().Converting(); }, 10000);
    (void)QTest::qWaitFor([&] { return !c.Conversion().Converting(); }, 3600000);
    const qint64 converted = all.elapsed();
    (void)QTest::qWaitFor(
        [&] {
            return !p.forms.FMain->findChild<QProgressDialog*>(QStringLiteral("ConvertProgress"),
                                                                Qt::FindDirectChildrenOnly);
        },
        60000);
    int written = 0, parts = 0;
    for (const QFileInfo& f : QDir(p.pics).entryInfoList(QDir::Files | QDir::Hidden)) {
        written += f.suffix() == QLatin1String("png");
        parts += f.fileName().contains(QLatin1String(".part"));
    }
    // Whatever the conversion set going settles (a categorised picture's copy joins the view and
    // gets its thumbnail; the others are the program's own files, which the watch leaves alone).
    QTest::qWait(300);
    (void)QTest::qWaitFor([&] { return c.LoadState() == lsIdle && c.Workers().BusyWorkerCount() == 0; }, 600000);
    QTest::qWait(100);
    const qint64 ms = all.elapsed();
    App.Measure(false);
    watch.stop();
    std::printf("%d of %d converted to PNG in %lld ms%s; progress window %s, its bar reached %d; %d temp files "
                "left; %zu items in the view (%zu before), settled after %lld ms\n",
                written, Count, static_cast<long long>(converted),
                cancelled ? qPrintable(QStringLiteral(" (cancelled at %1 ms)").arg(cancelledAt)) : "",
                shown ? "shown" : "NOT shown", progressMax, parts, c.VisibleItems.size(), before,
                static_cast<long long>(ms));
    Report(Cancel ? "convert, cancelled" : "convert", App, ms);
    return 0;
}

int Memory(TTimedApp& App, int Side, bool Accelerated)
{
    TProgram p;
    std::printf("writing a %dx%d PNG...\n", Side, Side);
    {
        // Plain bands compress fast; the decode is what counts.
        TBitmap32 b(Side, Side);
        for (int y = 0; y < Side; ++y) {
            TColor32* row = b.ScanLine(y);
            for (int x = 0; x < Side; ++x)
                row[x] = Color32(uint8_t(x >> 6), uint8_t(y >> 6), uint8_t((x + y) >> 7), 255);
        }
        if (!SaveImageFile(&b, p.pics + QStringLiteral("huge.png")))
            return 1;
    }
    const double decodedMb = double(Side) * Side * 4 / 1048576.0;
    long before = StatusKb("VmRSS:");
    auto peakAbove = [&](const char* What) {
        const long peak = StatusKb("VmHWM:");
        std::printf("%s: RSS before %.0f MB, peak %.0f MB, peak above before %.0f MB = %.2fx the decoded size\n",
                    What, before / 1024.0, peak / 1024.0, (peak - before) / 1024.0,
                    (peak - before) / 1024.0 / decodedMb);
    };
    std::printf("a %dx%d PNG, %.0f MB decoded\n", Side, Side, decodedMb);
    ResetPeak();
    // The folder load makes its thumbnail.
    if (!p.Start(Accelerated))
        return 1;
    peakAbove("thumbnail (the folder load)");
    TVireldo& c = p.Core();
    QTest::qWait(200);
    before = StatusKb("VmRSS:");
    ResetPeak();
    c.Selection().SelectIndex(0, true, false);
    (void)c.Preview().WaitLoaded(600000);
    QTest::qWait(200);
    peakAbove("the Preview");
    before = StatusKb("VmRSS:");
    ResetPeak();
    App.Measure(true);
    QElapsedTimer all;
    all.start();
    p.forms.FMain->OpenFocusedInViewer();
    (void)c.Preview().WaitLoaded(600000);
    QTest::qWait(300);
    App.Measure(false);
    peakAbove(Accelerated ? "canvas viewer" : "software viewer");
    Report("open", App, all.elapsed());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApp app(argc, argv);
    InitJpegSupport();
    const std::string mode = argc > 1 ? argv[1] : "browse";
    int arg = 2;
    bool accelerated = true;
    if (argc > arg && std::string(argv[arg]) == "software") {
        accelerated = false;
        ++arg;
    }
    const int count = argc > arg ? std::atoi(argv[arg]) : 0;
    const char* size = argc > arg + 1 ? argv[arg + 1] : nullptr;
    // A folder instead of a count: its JPEGs are converted.
    const QString from = argc > arg && count <= 0 ? QFileInfo(QString::fromLocal8Bit(argv[arg])).absoluteFilePath()
                                                  : QString();
    int rc = 2;
    if (mode == "browse" || mode == "preview")
        rc = Browse(app, count > 0 ? count : 12, ParseSize(size, {6000, 4000}), accelerated, mode == "browse");
    else if (mode == "convert" || mode == "cancel")
        rc = Convert(app, count > 0 ? count : 20, ParseSize(size, {6000, 4000}), from, mode == "cancel");
    else if (mode == "memory")
        rc = Memory(app, count > 0 ? count : 16000, accelerated);
    else
        std::fprintf(stderr, "usage: viewer_steps browse|preview|convert|cancel|memory [software] [COUNT|SIDE|FOLDER] [WxH]\n");
    std::fflush(stdout);
    // Qt's own globals may be gone before static objects die: leave without tearing down.
    std::_Exit(rc);
}
