// The main window over its real core on a temp program folder with a folder of real pictures,
// shown offscreen with the prompter replaced and waited for until its first scan has ended: the
// set-up the window's file, folder, mark and organiser tests share, with the helpers they all use.
#pragma once

#include "Form.Main.h"
#include "SQLite3Wrap.h"
#include "Seams.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TestApp.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "vdCoreTestHooks.h"
#include "CatalogueTestAccess.h"

#include <span>
#include <QAction>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

class WindowOnPictures : public ::testing::Test {
protected:
    static constexpr int ScanTimeoutMs = 30000;

    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(Pics()));
    }
    void TearDown() override
    {
        if (!TrashMoved)
            return;
        qputenv("HOME", OldHome);
        if (HadData)
            qputenv("XDG_DATA_HOME", OldData);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QString Dir() const { return Tmp.path() + QLatin1Char('/'); }
    QString Pics() const { return Dir() + QStringLiteral("pics/"); }

    // A real picture FileName of Size in Format: the hue and a white mark placed by Seed, so
    // pictures of different seeds differ.
    static void WritePicture(const QString& FileName, int Seed, QSize Size = {40, 32}, const char* Format = "PNG")
    {
        QImage Img(Size, QImage::Format_RGB32);
        Img.fill(QColor::fromHsv((Seed * 47) % 360, 200, 200));
        QPainter P(&Img);
        P.fillRect(Seed % (Size.width() / 2), Seed % (Size.height() / 2), Size.width() / 4, Size.height() / 4,
                   Qt::white);
        P.end();
        ASSERT_TRUE(Img.save(FileName, Format)) << FileName.toStdString();
    }

    // The trash lives in the temp folder until the test ends: the user's own is never touched.
    void TrashInTemp()
    {
        OldHome = qgetenv("HOME");
        HadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        OldData = qgetenv("XDG_DATA_HOME");
        TrashMoved = true;
        ASSERT_TRUE(QDir().mkpath(Dir() + QStringLiteral("home/data")));
        qputenv("HOME", QFile::encodeName(Dir() + QStringLiteral("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir() + QStringLiteral("home/data")));
    }
    QString TrashFiles() const { return Dir() + QStringLiteral("home/data/Trash/files/"); }

    // Desktop calls go to the fake Desktop from now on (without it, trashing is real).
    void UseFakeDesktop() { DesktopSeam.emplace(nullptr, &Desktop); }

    // A window on Path, shown at Size, after its first scan has ended with Expected images listed.
    std::unique_ptr<TFMain> Open(const QString& Path, int Expected, QSize Size = {900, 600})
    {
        TFMainStart Start;
        Start.ProgramDir = Tmp.path();
        Start.Options.OptPath = {true, true, Path};
        auto W = std::make_unique<TFMain>(Start);
        EXPECT_FALSE(W->StartFailed());
        if (W->StartFailed())
            return W;
        // Every command the window gives the core is checked against the core's rules.
        TCoreTestHooks(*W->Core()).SetBrokenRuleHandler(
            [](const QString& Why) { ADD_FAILURE() << "broken rule: " << Why.toStdString(); });
        // Counted after the window's own handler: the window has shown the end of the scan.
        int Finished = 0;
        auto Own = W->Core()->Events().OnScanFinished;
        W->Core()->Events().OnScanFinished = [&Finished, Own] {
            Own();
            ++Finished;
        };
        W->resize(Size);
        W->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Finished > 0; }, ScanTimeoutMs));
        W->Core()->Events().OnScanFinished = Own;
        EXPECT_EQ(int(W->Core()->VisibleItems.size()), Expected);
        return W;
    }

    // Triggers the window's action Name, which must be there and enabled.
    static void Run(TFMain& W, const char* Name)
    {
        QAction* A = W.findChild<QAction*>(QLatin1String(Name));
        ASSERT_NE(A, nullptr) << Name;
        ASSERT_TRUE(A->isEnabled()) << Name;
        A->trigger();
    }

    // Selects the named visible items, the first one focused.
    static void Select(TFMain& W, const QStringList& Wanted)
    {
        TVireldo& C = *W.Core();
        C.Selection().SelectIndex(-1, true, false);
        int First = -1;
        std::vector<const TImageItem*> Selection;
        for (size_t I = 0; I < C.VisibleItems.size(); ++I) {
            if (!Wanted.contains(C.VisibleItems[I]->Name))
                continue;
            Selection.push_back(C.VisibleItems[I]);
            if (First < 0)
                First = int(I);
        }
        C.Selection().SetSelection(Selection);
        if (First >= 0)
            C.Selection().SelectIndex(First, false, false);
    }

    // Names of a list of items, in its order.
    static QStringList Names(std::span<const TImageItem* const> Items)
    {
        QStringList Out;
        for (const TImageItem* I : Items)
            Out << I->Name;
        return Out;
    }
    static QStringList VisibleNames(TFMain& W) { return Names(W.Core()->VisibleItems); }

    // Every catalogued image as folder + file name, sorted.
    static QStringList Rows(TFMain& W)
    {
        TSQLiteStatement St = MainDB(*W.Core()->Db)
                                  .Prepare("SELECT Folders.Pathname, Images.Filename FROM Images JOIN Folders ON "
                                           "Folders.FolderID=Images.FolderID");
        QStringList Out;
        while (St.Step())
            Out << QString::fromStdString(St.ColumnText(0) + St.ColumnText(1));
        Out.sort();
        return Out;
    }

    QTemporaryDir Tmp;
    TFakePrompter Prompter;
    TScopedSeams Seams{&Prompter, nullptr};
    TFakeDesktop Desktop;
    std::optional<TScopedSeams> DesktopSeam;

private:
    bool TrashMoved = false;
    bool HadData = false;
    QByteArray OldHome, OldData;
};
