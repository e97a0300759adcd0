// viewer_steps: the assembled program (app/'s forms over a temp program folder, offscreen) timed
// as the user waits for it: every step of the window's thread (each event the application
// dispatches, outermost only) is timed, and the longest ones are reported with what ran.
//
//   viewer_steps browse [COUNT [WIDTHxHEIGHT]]   arrow keys through COUNT JPEGs in the viewer
//   viewer_steps convert [COUNT [WIDTHxHEIGHT]]  "Convert to PNG" of COUNT JPEGs from the toolbar
//   viewer_steps memory [SIDE]                   peak memory of the viewer opening a SIDE x SIDE PNG
//
// Defaults: browse 12 pictures of 6000x4000 with a key every 60 ms; convert 20 of 3840x2160;
// memory 16000. Add "software" after the mode for the viewer without the accelerated canvas.
#include "Forms.h"
#include "TApplication.h"
#include "TBitmap32.h"
#include "ImageFiles.h"
#include "vdImageItem.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"
#include "vdCoreTestHooks.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        ++depth_;
        QElapsedTimer t;
        t.start();
        const bool r = TApplication::notify(Receiver, Event);
        const qint64 ns = t.nsecsElapsed();
        --depth_;
        const double ms = double(ns) / 1e6;
        ++steps_;
        if (ms > 50)
            ++over50_;
        if (ms > longest_) {
            longest_ = ms;
            what_ = QStringLiteral("%1 to %2 (%3)")
                        .arg(int(Event->type()))
                        .arg(QString::fromLatin1(Receiver->metaObject()->className()))
                        .arg(Receiver->objectName());
        }
        return r;
    }

    void Measure(bool On)
    {
        measuring_ = On;
        if (On) {
            longest_ = 0;
            steps_ = over50_ = 0;
            what_.clear();
        }
    }
    double Longest() const { return longest_; }
    long Steps() const { return steps_; }
    long Over50() const { return over50_; }
    const QString& What() const { return what_; }

private:
    int depth_ = 0;
    bool measuring_ = false;
    double longest_ = 0;
    long steps_ = 0, over50_ = 0;
    QString what_;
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
            [&] { return c->LoadState() == lsIdle && c->BusyWorkerCount() == 0 && !c->VisibleItems.empty(); },
            600000);
    }
    TVireldo& Core() { return *forms.FMain->Core(); }
};

void Report(const char* What, TTimedApp& App, qint64 Ms)
{
    std::printf("%s: %lld ms in all, %ld window-thread steps, longest %.1f ms (%s), %ld over 50 ms\n", What,
                static_cast<long long>(Ms), App.Steps(), App.Longest(), qPrintable(App.What()), App.Over50());
}

QSize ParseSize(const char* Text, QSize Default)
{
    int w = 0, h = 0;
    if (Text && std::sscanf(Text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
        return {w, h};
    return Default;
}

int Browse(TTimedApp& App, int Count, QSize Size, bool Accelerated)
{
    TProgram p;
    std::printf("writing %d JPEGs of %dx%d...\n", Count, Size.width(), Size.height());
    for (int i = 0; i < Count; ++i)
        MakePhoto(p.pics + QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')), Size.width(),
                  Size.height(), uint32_t(i + 1));
    if (!p.Start(Accelerated))
        return 1;
    TVireldo& c = p.Core();
    c.SelectIndex(0, true, false);
    p.forms.FMain->OpenFocusedInViewer();
    TFViewer* v = p.forms.FViewer;
    if (!v || !v->isVisible())
        return 1;
    (void)c.Preview().WaitLoaded();
    // Arrow keys as a user taps and holds them: two rounds through the folder.
    const int presses = 2 * Count;
    int sent = 0;
    App.Measure(true);
    QElapsedTimer all;
    all.start();
    QTimer keys;
    keys.setInterval(60);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        const Qt::Key key = (sent / Count) % 2 == 0 ? Qt::Key_Right : Qt::Key_Left;
        QCoreApplication::postEvent(v, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(v, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        if (++sent == presses)
            keys.stop();
    });
    keys.start();
    (void)QTest::qWaitFor([&] { return sent == presses; }, 600000);
    (void)c.Preview().WaitLoaded();
    QTest::qWait(200);
    App.Measure(false);
    std::printf("%s viewer, %d key presses, focus ends on %s\n", Accelerated ? "canvas" : "software", presses,
                c.Selection().Focused() ? qPrintable(c.Selection().Focused()->Name) : "-");
    Report("browse", App, all.elapsed());
    return 0;
}

int Convert(TTimedApp& App, int Count, QSize Size)
{
    TProgram p;
    std::printf("writing %d JPEGs of %dx%d...\n", Count, Size.width(), Size.height());
    for (int i = 0; i < Count; ++i)
        MakePhoto(p.pics + QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')), Size.width(),
                  Size.height(), uint32_t(i + 1));
    if (!p.Start(true))
        return 1;
    TVireldo& c = p.Core();
    c.SelectAll();
    QAction* convert = p.forms.FMain->findChild<QAction*>(QStringLiteral("tbConvertPNG"));
    if (!convert)
        return 1;
    App.Measure(true);
    QElapsedTimer all;
    all.start();
    // Through the event loop, as a click on the toolbar.
    QTimer::singleShot(0, convert, [convert] { convert->trigger(); });
    QTest::qWait(50);
    (void)TCoreTestHooks(c).WaitConverted(3600000);
    const qint64 ms = all.elapsed();
    QTest::qWait(100);
    App.Measure(false);
    int written = 0;
    for (int i = 0; i < Count; ++i)
        written += QFile::exists(p.pics + QStringLiteral("photo%1.png").arg(i, 3, 10, QLatin1Char('0')));
    std::printf("%d of %d converted to PNG\n", written, Count);
    Report("convert", App, ms);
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
    if (!p.Start(Accelerated))
        return 1;
    TVireldo& c = p.Core();
    c.SelectIndex(0, true, false);
    (void)c.Preview().WaitLoaded();
    QTest::qWait(200);
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    App.Measure(true);
    QElapsedTimer all;
    all.start();
    p.forms.FMain->OpenFocusedInViewer();
    (void)c.Preview().WaitLoaded(600000);
    QTest::qWait(300);
    App.Measure(false);
    const long peak = StatusKb("VmHWM:");
    const double decodedMb = double(Side) * Side * 4 / 1048576.0;
    std::printf("%s viewer on a %dx%d PNG (%.0f MB decoded): RSS before %.0f MB, peak %.0f MB, "
                "peak above before %.0f MB = %.2fx the decoded size\n",
                Accelerated ? "canvas" : "software", Side, Side, decodedMb, before / 1024.0, peak / 1024.0,
                (peak - before) / 1024.0, (peak - before) / 1024.0 / decodedMb);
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
    int rc = 2;
    if (mode == "browse")
        rc = Browse(app, count > 0 ? count : 12, ParseSize(size, {6000, 4000}), accelerated);
    else if (mode == "convert")
        rc = Convert(app, count > 0 ? count : 20, ParseSize(size, {3840, 2160}));
    else if (mode == "memory")
        rc = Memory(app, count > 0 ? count : 16000, accelerated);
    else
        std::fprintf(stderr, "usage: viewer_steps browse|convert|memory [software] [COUNT|SIDE] [WxH]\n");
    std::fflush(stdout);
    // Qt's own globals may be gone before static objects die: leave without tearing down.
    std::_Exit(rc);
}
