// The assembled program under test: the forms of app/ over a temp program folder, shown offscreen
// with the prompter replaced, started on a folder of real pictures and waited for until its first
// scan has ended. The set-up every wiring test shares; a test may set the window's size, paint and
// name its pictures, write files into the program folder and install the fake desktop.
#pragma once

#include "Forms.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "vdCoreTestHooks.h"
#include "vdVireldo.h"
#include "vdThumbWorkers.h"

#include <algorithm>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

class AssembledProgram : public ::testing::Test {
protected:
    static constexpr int ScanTimeoutMs = 30000;

    static TApplication& App()
    {
        static int Argc = 1;
        static char Name[] = "test";
        static char* Argv[] = {Name, nullptr};
        // Never destroyed: Qt's own globals may be gone by the time static objects die.
        static TApplication* A = new TApplication(Argc, Argv);
        return *A;
    }

    void SetUp() override
    {
        App();
        ASSERT_TRUE(Tmp.isValid());
    }

    // Tmp/Sub/ with its slash.
    QString Folder(const char* Sub) const { return Tmp.filePath(QLatin1String(Sub)) + QLatin1Char('/'); }

    // How WritePictures names picture I: "img0", "img1", ... by default.
    static QString Numbered(int I) { return QStringLiteral("img%1").arg(I); }
    // "a", "b", ...: the filename sort lists them in the order they were written.
    static QString Lettered(int I) { return QString(QLatin1Char(char('a' + I))); }

    using TDecorate = std::function<void(QPainter&, int)>;

    // The picture Tmp/Sub/Name (its suffix picks the format) of Size, in the hue of Seed;
    // Decorate may paint more on it.
    void WritePicture(const char* Sub, const QString& Name, QSize Size, int Seed, const TDecorate& Decorate = {})
    {
        ASSERT_TRUE(QDir().mkpath(Folder(Sub)));
        QImage Img(Size, QImage::Format_RGB32);
        QPainter P(&Img);
        P.fillRect(Img.rect(), QColor::fromHsv(Seed * 60 % 360, 200, 200));
        if (Decorate)
            Decorate(P, Seed);
        P.end();
        ASSERT_TRUE(Img.save(Folder(Sub) + Name)) << Name.toStdString();
    }

    // Count pictures "<Name(I)>.<Suffix>" in Tmp/Sub, each of its own hue, Size wide plus
    // I * WidthStep; Decorate may paint more on each.
    void WritePictures(const char* Sub, int Count, const char* Suffix, QSize Size, int WidthStep = 0,
                       const TDecorate& Decorate = {}, QString (*Name)(int) = Numbered)
    {
        for (int I = 0; I < Count; ++I)
            WritePicture(Sub, Name(I) + QLatin1Char('.') + QLatin1String(Suffix),
                         {Size.width() + I * WidthStep, Size.height()}, I, Decorate);
    }

    // Writes Bytes to the file Rel of the program folder, making its folder.
    void WriteFile(const char* Rel, const QByteArray& Bytes)
    {
        const QString Name = Tmp.filePath(QLatin1String(Rel));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Name).absolutePath()));
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Name.toStdString();
        ASSERT_EQ(F.write(Bytes), Bytes.size()) << Name.toStdString();
    }

    // Desktop calls go to the fake Desktop from now on (without it, trashing is real).
    void UseFakeDesktop() { DesktopSeam.emplace(nullptr, &Desktop); }

    // The forms on Path (a folder, or an image in it), shown, after the first scan has ended with
    // Count images listed and no thumbnail work left. Adjust may set more start options.
    bool Start(const QString& Path, size_t Count, const std::function<void(TFMainStart&)>& Adjust = {})
    {
        TFMainStart S;
        S.ProgramDir = Tmp.path();
        S.Options.OptPath = {true, true, Path};
        if (Adjust)
            Adjust(S);
        Forms = CreateForms(S);
        if (!Forms.FMain || Forms.FMain->StartFailed())
            return false;
        // Every command the program gives the core is checked against the core's rules.
        TCoreTestHooks(*Forms.FMain->Core()).SetBrokenRuleHandler(
            [](const QString& Why) { ADD_FAILURE() << "broken rule: " << Why.toStdString(); });
        Forms.FMain->resize(WindowSize);
        BeforeShow(*Forms.FMain);
        Forms.FMain->show();
        return WaitForView(Count);
    }

    // Closes the forms and lets them go, so the next Start opens the program folder afresh.
    void Stop()
    {
        if (Forms.FMain)
            Forms.FMain->close();
        Forms = TForms();
    }

    // A test's last word on the window before it shows.
    virtual void BeforeShow(TFMain&) {}

    // The view is settled: the load has ended, every worker is idle and Count images are listed
    // (in Path, when given).
    bool WaitForView(size_t Count, const QString& Path = {})
    {
        TVireldo* C = Forms.FMain->Core();
        return QTest::qWaitFor(
            [&] {
                return C->LoadState() == lsIdle && C->Workers().BusyWorkerCount() == 0 &&
                       C->VisibleItems.size() == Count && C->Grid().Layout().Columns() > 0 &&
                       (Path.isEmpty() || C->OpenFolder().CurrentFolder() == Path);
            },
            ScanTimeoutMs);
    }

    // Every image of the view has its catalogue row: the database writer saves a load's rows after
    // the view has settled, so a test that reads ImageIDs waits for them first.
    bool WaitForRows()
    {
        TVireldo* C = Forms.FMain->Core();
        return QTest::qWaitFor(
            [&] {
                return std::all_of(C->VisibleItems.begin(), C->VisibleItems.end(),
                                   [](const TImageItem* I) { return I->ImageID > 0; });
            },
            ScanTimeoutMs);
    }

    TFMain& Main() { return *Forms.FMain; }
    TVireldo& Core() { return *Forms.FMain->Core(); }

    // The window's size for Start.
    QSize WindowSize{900, 600};

    QTemporaryDir Tmp;
    TFakePrompter Prompter;
    TScopedSeams Seams{&Prompter, nullptr};
    TFakeDesktop Desktop;
    std::optional<TScopedSeams> DesktopSeam;
    TForms Forms;
};
