// deepfolder DEPTH: the assembled program started on a folder DEPTH levels deep (a chain of
// one-letter folders made in a temp folder; about 2,000 levels reach the path limit), offscreen: the time until the folder tree shows that
// folder as its current one, the longest step of the window's thread meanwhile (a zero-interval
// heartbeat) and, once it is shown, how long the script function GetSubDirectories takes over
// the chain from its top.
#include "Forms.h"
#include "TApplication.h"
#include "vdScriptApi.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const int depth = argc > 1 ? std::atoi(argv[1]) : 0;
    if (depth < 1) {
        std::fprintf(stderr, "usage: deepfolder DEPTH\n");
        return 2;
    }
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("data"));
    const QString top = tmp.filePath("tree");
    QString folder = top;
    {
        // Made one level at a time from the level above, as a path this long cannot be made whole.
        QDir().mkpath(top);
        int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < depth; ++i) {
            const int sub = fd < 0 || ::mkdirat(fd, "d", 0755) != 0 ? -1 : ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            fd = sub;
            if (fd < 0) {
                std::fprintf(stderr, "cannot make level %d\n", i + 1);
                return 1;
            }
            folder += QStringLiteral("/d");
        }
        ::close(fd);
    }
    std::printf("%d levels, path %lld characters\n", depth, static_cast<long long>(folder.size()));

    TFMainStart start;
    start.ProgramDir = tmp.path();
    start.Options.OptPath = {true, true, folder + QLatin1Char('/')};
    QElapsedTimer total;
    total.start();
    TForms forms = CreateForms(start);
    if (!forms.FMain || forms.FMain->StartFailed()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    TFMain& main = *forms.FMain;
    main.resize(1600, 1000);
    main.show();
    qint64 longest = total.elapsed();
    const auto* model = qobject_cast<QFileSystemModel*>(main.FolderTree()->model());
    double shown = -1;
    QEventLoop loop;
    QTimer beat;
    QElapsedTimer gap;
    gap.start();
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.restart());
        if (model && model->filePath(main.FolderTree()->currentIndex()) == folder) {
            shown = double(total.nsecsElapsed()) / 1e9;
            loop.quit();
        }
        if (total.elapsed() > 600 * 1000)
            loop.quit();
    });
    beat.start(0);
    loop.exec();
    std::printf("folder tree: %s after %.3f s; window thread: longest step %lld ms\n",
                shown >= 0 ? "shown" : "not shown", shown >= 0 ? shown : double(total.nsecsElapsed()) / 1e9,
                longest);
    main.close();
    forms = TForms();

    QElapsedTimer list;
    list.start();
    QStringList found;
    QString error;
    if (TScriptApi::SubDirectories(top, true, found, error))
        std::printf("GetSubDirectories: %lld folders in %.3f s\n", static_cast<long long>(found.size()),
                    double(list.nsecsElapsed()) / 1e9);
    else
        std::printf("GetSubDirectories: error after %.3f s: %s\n", double(list.nsecsElapsed()) / 1e9,
                    qPrintable(error.left(80)));
    // rm removes a chain deeper than the path limit, which the temp folder's own removal cannot.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), top});
    return 0;
}
