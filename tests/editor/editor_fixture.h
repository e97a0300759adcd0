// An editor window on a real core: a temp folder of images made by our codecs, catalogued by a
// real folder load, the core host the program uses, and a fake prompter that answers and records
// every box. The main window's focus-follow is played by the core's selection event, as the
// assembled program wires it.
#pragma once
#include "EditorCoreHost.h"
#include "vdCoreTestHooks.h"
#include "Form.Editor.h"
#include "Seams.h"
#include "TBitmap32.h"
#include "TFakePrompter.h"
#include "TPanningImgView32.h"
#include "ImageFiles.h"
#include "vdDatabase.h"
#include "vdVireldo.h"
#include "vdThumbWorkers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void EnsureWidgetsApp()
{
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "editor_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// A picture whose pixel (x, y) is known: red x, green y, blue a little noise, saved by extension.
inline TBitmap32 MakePicture(int W, int H, uint32_t Seed = 1)
{
    TBitmap32 B(W, H);
    uint32_t R = Seed * 2654435761u + 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            R = R * 1103515245u + 12345u;
            B.SetPixel(x, y, Color32(uint8_t(x * 255 / W), uint8_t(y * 255 / H), uint8_t((R >> 16) & 0x3F)));
        }
    return B;
}

struct EditorFixture {
    QTemporaryDir Tmp;
    QString ExeDir, DataDir, DbDir, Dir;
    std::unique_ptr<TVireldo> Core;
    std::unique_ptr<TEditorCoreHost> Host;
    std::unique_ptr<TFEditor> Editor;
    TFakePrompter Prompts;
    std::unique_ptr<TScopedSeams> Seams;
    std::vector<TQuickSaveFolder> Bookmarks;
    int Shown = 0, Closed = 0, Deleted = 0;

    // Pictures p0.png (200 x 150), p1.png (1200 x 900), p2.jpg (640 x 480) in "pics".
    EditorFixture()
    {
        EnsureWidgetsApp();
        ExeDir = Tmp.filePath("exe") + "/";
        DataDir = ExeDir + "data/";
        DbDir = Tmp.filePath("db") + "/";
        Dir = Tmp.filePath("pics") + "/";
        for (const QString& P : {DataDir, DbDir, Dir})
            QDir().mkpath(P);
        Save(MakePicture(200, 150, 1), Dir + "p0.png");
        Save(MakePicture(1200, 900, 2), Dir + "p1.png");
        Save(MakePicture(640, 480, 3), Dir + "p2.jpg");
        QFile Ini(DataDir + "Vireldo.ini");
        EXPECT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[System]\nMaxScanThreads=1\n");
        Ini.close();
        Core = std::make_unique<TVireldo>();
        Core->Files().SetDataFolder(DataDir);
        EXPECT_TRUE(Core->Init(ExeDir, nullptr, QString(), DbDir).Ok());
        EXPECT_TRUE(Core->Initialized);
        Seams = std::make_unique<TScopedSeams>(&Prompts, nullptr);
        Host = std::make_unique<TEditorCoreHost>(*Core);
        Host->ProgramFolder = ExeDir;
        Host->OnQuickSaveFolders = [this] { return Bookmarks; };
        Host->OnEditorShown = [this] { ++Shown; };
        Host->OnEditorClosed = [this] { ++Closed; };
        Host->OnDeleteSelection = [this] { ++Deleted; };
        Editor = std::make_unique<TFEditor>(*Host);
        Editor->resize(900, 700);
        // The main window's selection handler: the editor follows the focus while it is shown.
        Core->Events().OnSelectionChanged = [this] {
            if (Editor->isVisible()) {
                const auto Item = Host->FocusedItem();
                Editor->LoadItem(Item ? &*Item : nullptr);
            }
        };
        Core->LoadFolder(Dir);
        EXPECT_TRUE(WaitIdle());
        Core->Workers().FlushThumbnailSaves();
        EXPECT_EQ(Core->VisibleItems.size(), 3u);
    }

    ~EditorFixture()
    {
        Editor.reset();
        Core.reset();
    }

    static void Save(const TBitmap32& B, const QString& Path)
    {
        ASSERT_TRUE(SaveImageFile(&B, Path)) << Path.toStdString();
    }

    bool WaitIdle(int Ms = 30000)
    {
        QElapsedTimer T;
        T.start();
        while (Core->LoadState() != lsIdle || Core->Workers().BusyWorkerCount() != 0) {
            if (T.elapsed() > Ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCoreApplication::processEvents();
        return true;
    }

    TImageItem* ItemNamed(const QString& Name)
    {
        for (const TImageItem* I : Core->VisibleItems)
            if (I->Name == Name)
                return TCoreTestHooks(*Core).Writable(I);
        return nullptr;
    }

    // Focuses the named image and opens the editor on it, as Ctrl+E does.
    void Open(const QString& Name)
    {
        TImageItem* I = ItemNamed(Name);
        ASSERT_NE(I, nullptr) << Name.toStdString();
        Core->Selection().SelectIndex(I->DisplayIndex, true, false);
        const auto Item = Host->FocusedItem();
        ASSERT_TRUE(Item.has_value());
        Editor->LoadItem(&*Item);
        Editor->ShowEditor();
        ASSERT_TRUE(Editor->WaitLoaded());
        QCoreApplication::processEvents();
    }

    // Runs the events waiting, and the editor's open in hand to its end.
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(Editor->WaitLoaded());
        QCoreApplication::processEvents();
    }
};
