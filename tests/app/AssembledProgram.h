// The assembled program under test: the forms of app/ over a temp program folder, shown offscreen
// with the prompter replaced, started on a folder of real pictures and waited for until its first
// scan has ended. The set-up every wiring test shares.
#pragma once

#include "Forms.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakePrompter.h"
#include "vdVireldo.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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

    // Count pictures "img<I>.<Suffix>" in Tmp/Sub, each of its own hue, Size wide plus I * WidthStep;
    // Decorate may paint more on each.
    void WritePictures(const char* Sub, int Count, const char* Suffix, QSize Size, int WidthStep = 0,
                       const std::function<void(QPainter&, int)>& Decorate = {})
    {
        ASSERT_TRUE(QDir().mkpath(Folder(Sub)));
        for (int I = 0; I < Count; ++I) {
            QImage Img(Size.width() + I * WidthStep, Size.height(), QImage::Format_RGB32);
            QPainter P(&Img);
            P.fillRect(Img.rect(), QColor::fromHsv(I * 60 % 360, 200, 200));
            if (Decorate)
                Decorate(P, I);
            P.end();
            const QString Name = QStringLiteral("img%1.%2").arg(I).arg(QLatin1String(Suffix));
            ASSERT_TRUE(Img.save(Folder(Sub) + Name));
        }
    }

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
        Forms.FMain->resize(900, 600);
        Forms.FMain->show();
        return WaitForView(Count);
    }

    // The view is settled: the load has ended, every worker is idle and Count images are listed
    // (in Path, when given).
    bool WaitForView(size_t Count, const QString& Path = {})
    {
        TVireldo* C = Forms.FMain->Core();
        return QTest::qWaitFor(
            [&] {
                return C->LoadState() == lsIdle && C->BusyWorkerCount() == 0 && C->VisibleItems.size() == Count &&
                       C->Columns > 0 && (Path.isEmpty() || C->CurrentFolder == Path);
            },
            ScanTimeoutMs);
    }

    TFMain& Main() { return *Forms.FMain; }
    TVireldo& Core() { return *Forms.FMain->Core(); }

    QTemporaryDir Tmp;
    TFakePrompter Prompter;
    TScopedSeams Seams{&Prompter, nullptr};
    TForms Forms;
};
