// The progress window: its own range and texts, and "Save thumbnails" on a folder of more than
// one chunk showing it while the run lets events through, freeing it when the run ends, fails
// half-way on a locked thumbnail store, or is asked to close the main window.
#include "Form.Progress.h"
#include "WindowOnPictures.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <set>
#include <utility>

namespace {

TEST(ProgressWindow, StartAndStepShowRangePositionAndTextCentredOnItsOwner)
{
    TestApp();
    QWidget Owner;
    Owner.setGeometry(100, 80, 900, 640);
    Owner.show();
    auto* P = new TFProgress(&Owner);
    P->Start(9, 0);
    EXPECT_TRUE(P->isVisible());
    EXPECT_EQ(P->windowTitle(), "Progress");
    EXPECT_TRUE(P->isWindow());
    EXPECT_FALSE(P->isModal());
    EXPECT_TRUE(P->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_LE((P->geometry().center() - Owner.geometry().center()).manhattanLength(), 1);
    EXPECT_EQ(P->Min(), 0);
    EXPECT_EQ(P->Max(), 9);
    EXPECT_EQ(P->Position(), 0);
    EXPECT_EQ(P->Text(), "");

    struct TStep {
        int Position;
        QString Text;
    };
    // A name that looks like markup is shown as it is.
    for (const TStep& S : {TStep{4, "a.jpg"}, TStep{9, "<b>z</b>.png"}, TStep{1, "1 of 9"}}) {
        P->Step(S.Position, S.Text);
        EXPECT_EQ(P->Position(), S.Position);
        EXPECT_EQ(P->Text(), S.Text);
        EXPECT_EQ(P->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    }
    // Only the operation ends it.
    EXPECT_FALSE(P->close());
    EXPECT_TRUE(P->isVisible());

    // A new start begins again from its own Min.
    P->Start(20, 10);
    EXPECT_EQ(P->Min(), 10);
    EXPECT_EQ(P->Max(), 20);
    EXPECT_EQ(P->Position(), 10);
    EXPECT_EQ(P->Text(), "");
    delete P;
    EXPECT_EQ(Owner.findChild<QWidget*>("FProgress"), nullptr);
}

// What the progress window showed at one of the run's pauses.
struct TSeen {
    bool Visible = false;
    QString Title;
    int Min = 0, Max = 0, Position = 0;
    QString Text;
};

class SaveThumbnailsProgress : public WindowOnPictures {
protected:
    // More than two chunks of the run: it pauses after items 31 and 63.
    static constexpr int Count = 70;

    std::unique_ptr<TFMain> OpenMany()
    {
        for (int I = 0; I < Count; ++I)
            WritePicture(Pics() + QStringLiteral("p%1.jpg").arg(I, 2, 10, QLatin1Char('0')), I, {24, 18}, "JPEG");
        return Open(Pics(), Count);
    }

    // Runs "Save thumbnails" and records the progress window at every pause of the run; AtPause
    // runs after each record.
    std::vector<TSeen> RunWatched(TFMain& W, const std::function<void()>& AtPause = {})
    {
        std::vector<TSeen> Seen;
        QTimer Watch;
        Watch.setInterval(0);
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            TSeen S;
            if (const TFProgress* P = W.ProgressWindow())
                S = {P->isVisible(), P->windowTitle(), P->Min(), P->Max(), P->Position(), P->Text()};
            Seen.push_back(S);
            if (AtPause)
                AtPause();
        });
        Watch.start();
        Run(W, "actSaveThumbnails");
        Watch.stop();
        return Seen;
    }

    // The item's name at each pause position the run reached.
    static void ExpectShown(TFMain& W, const std::vector<TSeen>& Seen, const std::set<int>& Positions)
    {
        std::set<int> Reached;
        for (const TSeen& S : Seen) {
            EXPECT_TRUE(S.Visible);
            EXPECT_EQ(S.Title, "Progress");
            EXPECT_EQ(S.Min, 0);
            EXPECT_EQ(S.Max, Count - 1);
            ASSERT_GE(S.Position, 0);
            ASSERT_LT(S.Position, Count);
            EXPECT_EQ(S.Text, W.Core()->AllItems()[size_t(S.Position)]->Name);
            Reached.insert(S.Position);
        }
        EXPECT_EQ(Reached, Positions);
    }

    // No progress window is left, neither held nor on screen.
    static void ExpectNoProgressWindow(TFMain& W)
    {
        EXPECT_EQ(W.ProgressWindow(), nullptr);
        EXPECT_EQ(W.findChild<QWidget*>("FProgress"), nullptr);
        for (const QWidget* Top : QApplication::topLevelWidgets())
            EXPECT_FALSE(Top->isVisible() && Top->windowTitle() == "Progress");
    }
};

TEST_F(SaveThumbnailsProgress, ShowsEachItemWhileItRunsAndGoesWhenItEnds)
{
    auto W = OpenMany();
    ASSERT_FALSE(W->StartFailed());
    const int Boxes = Prompter.Count("message");
    const std::vector<TSeen> Seen = RunWatched(*W);
    ExpectShown(*W, Seen, {31, 63});
    ExpectNoProgressWindow(*W);
    EXPECT_EQ(Prompter.Count("message"), Boxes);
}

TEST_F(SaveThumbnailsProgress, AFailureHalfWayShowsTheErrorAndLeavesNoWindow)
{
    auto W = OpenMany();
    ASSERT_FALSE(W->StartFailed());
    const int Boxes = Prompter.Count("message");
    // Another program takes the thumbnail store's write lock while the run pauses: its next chunk
    // cannot begin.
    std::unique_ptr<TSQLiteDatabase> Other;
    const std::vector<TSeen> Seen = RunWatched(*W, [&] {
        if (Other)
            return;
        Other = std::make_unique<TSQLiteDatabase>(W->Core()->Db->ThumbsFile.toStdString(),
                                                  TSQLiteDatabase::TOpenMode::ReadWrite);
        Other->Exec("BEGIN IMMEDIATE");
    });
    ASSERT_TRUE(Other);
    ExpectShown(*W, Seen, {31});
    ExpectNoProgressWindow(*W);
    ASSERT_EQ(Prompter.Count("message"), Boxes + 1);
    EXPECT_TRUE(Prompter.Prompts.back().Text.contains("locked")) << Prompter.Prompts.back().Text.toStdString();

    // Once the lock is gone the same run goes through.
    Other->Exec("ROLLBACK");
    Other.reset();
    ExpectShown(*W, RunWatched(*W), {31, 63});
    ExpectNoProgressWindow(*W);
    EXPECT_EQ(Prompter.Count("message"), Boxes + 1);
}

TEST_F(SaveThumbnailsProgress, AWindowCloseDuringTheRunWaitsForItsEnd)
{
    auto W = OpenMany();
    ASSERT_FALSE(W->StartFailed());
    // A close request (as a quit signal sends) reaches the window at the run's first pause.
    bool Asked = false;
    const std::vector<TSeen> Seen = RunWatched(*W, [&] {
        if (!std::exchange(Asked, true))
            W->close();
    });
    ASSERT_TRUE(Asked);
    ASSERT_NE(W->Core(), nullptr);
    ExpectShown(*W, Seen, {31, 63});
    ExpectNoProgressWindow(*W);
    // The close comes after the run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return W->Core() == nullptr; }, 5000));
    ExpectNoProgressWindow(*W);
}

} // namespace
