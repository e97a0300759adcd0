// The main window's actions on marks with a real core over real images in a temp folder: the
// highlights and the commands on them, the user's tags, select all / none / invert, ratings and
// colour labels written to the catalogue, and the checked states kept in "Window.ini".
#include "Form.Main.h"
#include "Seams.h"
#include "StatusBar.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TestApp.h"
#include "WindowOnPictures.h"
#include "SQLite3Wrap.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "CatalogueTestAccess.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class FormMainMarks : public WindowOnPictures {
protected:
    void SetUp() override
    {
        WindowOnPictures::SetUp();
        // a.png .. e.png, and a PNG file named as a JPEG.
        for (int I = 0; I < 5; ++I)
            WritePicture(Pics() + QChar('a' + I) + QStringLiteral(".png"), I, {48, 40});
        WritePicture(Pics() + QStringLiteral("f.jpg"), 9, {48, 40}, "PNG");
        UseFakeDesktop();
    }

    // A window on the pictures folder, shown, with its first scan over.
    std::unique_ptr<TFMain> Open() { return WindowOnPictures::Open(Pics(), 6); }

    static const TImageItem* ItemNamed(TFMain& W, const QString& Name)
    {
        for (const TImageItem* I : W.Core()->AllItems())
            if (I->Name == Name)
                return I;
        return nullptr;
    }

    static QStringList SelectedNames(TFMain& W)
    {
        QStringList Out = Names(W.Core()->Selection().Items());
        Out.sort();
        return Out;
    }
    static QStringList HighlightedNames(TFMain& W)
    {
        QStringList Out;
        for (const TImageItem* I : W.Core()->VisibleItems)
            if (I->Highlighted)
                Out << I->Name;
        Out.sort();
        return Out;
    }

    // The stored rating and colour label of an image's catalogue row.
    static std::pair<int, int> Row(TFMain& W, const TImageItem* Item)
    {
        TSQLiteStatement St = MainDB(*W.Core()->Db).Prepare("SELECT Rating, Color FROM Images WHERE ImageID=?");
        St.BindInt(1, Item->ImageID);
        if (!St.Step())
            return {-1, -1};
        return {St.ColumnInt(0), St.ColumnInt(1)};
    }
};

} // namespace

TEST_F(FormMainMarks, HighlightActionsDriveTheCoreFlags)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TVireldo& C = *W->Core();
    EXPECT_EQ(HighlightedNames(*W), QStringList());

    // Only the PNG named as a JPEG has the wrong extension.
    Run(*W, "actHLInvalidExt");
    EXPECT_TRUE(C.Highlights().IsOn(THighlight::InvalidExt));
    EXPECT_TRUE(W->actHLInvalidExt->isChecked());
    EXPECT_EQ(HighlightedNames(*W), QStringList{"f.jpg"});

    // Nothing is rated or categorised yet, nothing animated.
    Run(*W, "actHLUnrated");
    EXPECT_EQ(HighlightedNames(*W).size(), 6);
    Run(*W, "actHLUnrated");
    EXPECT_FALSE(C.Highlights().IsOn(THighlight::Unrated));
    EXPECT_EQ(HighlightedNames(*W), QStringList{"f.jpg"});
    Run(*W, "actHLInvalidExt");
    EXPECT_EQ(HighlightedNames(*W), QStringList());

    Run(*W, "actHLUncategorized");
    EXPECT_TRUE(C.Highlights().IsOn(THighlight::Uncategorized));
    EXPECT_EQ(HighlightedNames(*W).size(), 6);
    Run(*W, "actHLUncategorized");

    // Toggling "Animated" twice leaves the highlights as they were.
    Run(*W, "actHLAnimated");
    EXPECT_TRUE(C.Highlights().IsOn(THighlight::Animated));
    EXPECT_EQ(HighlightedNames(*W), QStringList());
    Run(*W, "actHLAnimated");
    EXPECT_FALSE(C.Highlights().IsOn(THighlight::Animated));
    EXPECT_EQ(HighlightedNames(*W), QStringList());

    // A flag changed behind the window's back follows the check mark at the next click.
    C.Highlights().Set(THighlight::Unrated, true);
    W->actHLUnrated->setChecked(false);
    Run(*W, "actHLUnrated");
    EXPECT_TRUE(C.Highlights().IsOn(THighlight::Unrated));
    EXPECT_EQ(HighlightedNames(*W).size(), 6);
}

TEST_F(FormMainMarks, SelectAndShowHighlighted)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TVireldo& C = *W->Core();

    // No highlighted image: nothing selected, nothing focused.
    Select(*W, {"a.png", "b.png"});
    Run(*W, "actHLDoSelect");
    EXPECT_TRUE(C.Selection().Items().empty());
    EXPECT_EQ(C.Selection().Focused(), nullptr);
    EXPECT_EQ(W->Status()->PanelText(4), "6 images (0 selected)");

    // Unrated images except the two rated ones.
    Select(*W, {"b.png", "d.png"});
    Run(*W, "actRating2");
    Run(*W, "actHLUnrated");
    Select(*W, {"b.png"});
    Run(*W, "actHLDoSelect");
    EXPECT_EQ(SelectedNames(*W), (QStringList{"a.png", "c.png", "e.png", "f.jpg"}));
    ASSERT_NE(C.Selection().Focused(), nullptr);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[size_t(C.Selection().FocusIndex())]);
    // The first of them in display order has the focus.
    const auto FirstUnrated =
        std::find_if(C.VisibleItems.begin(), C.VisibleItems.end(), [](const TImageItem* I) { return I->Rating == 0; });
    EXPECT_EQ(C.Selection().Focused(), *FirstUnrated);

    // Show highlighted: the others leave the grid, the selection stays as it was.
    Select(*W, {"b.png", "c.png"});
    Run(*W, "actHLDoFilter");
    EXPECT_EQ(VisibleNames(*W).size(), 4);
    for (const QString& N : VisibleNames(*W))
        EXPECT_TRUE(ItemNamed(*W, N)->Highlighted) << N.toStdString();
    EXPECT_EQ(SelectedNames(*W), (QStringList{"b.png", "c.png"}));
    for (size_t I = 0; I < C.VisibleItems.size(); ++I)
        EXPECT_EQ(C.VisibleItems[I]->DisplayIndex, int(I));
    EXPECT_EQ(int(C.AllItems().size()), 6);
}

TEST_F(FormMainMarks, TagCommands)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TVireldo& C = *W->Core();

    // The tag box follows its action.
    Run(*W, "actTagsShowBox");
    EXPECT_TRUE(C.Grid().ShowMarkBoxes());
    Run(*W, "actTagsShowBox");
    EXPECT_FALSE(C.Grid().ShowMarkBoxes());

    // "Show tagged files" with nothing tagged empties the grid.
    Run(*W, "actTagsFilter");
    EXPECT_TRUE(C.VisibleItems.empty());
    C.Filters().ApplyNameFilter(QString());
    ASSERT_EQ(C.VisibleItems.size(), 6u);

    // Tags through the grid's Space key on a selection.
    Select(*W, {"b.png", "e.png"});
    ASSERT_TRUE(C.KeyDown(Qt::Key_Space, TShiftState(0)));
    ASSERT_TRUE(ItemNamed(*W, "b.png")->Tagged);

    Select(*W, {"a.png"});
    Run(*W, "actTagsSelectTagged");
    EXPECT_EQ(SelectedNames(*W), (QStringList{"b.png", "e.png"}));
    ASSERT_NE(C.Selection().Focused(), nullptr);
    EXPECT_TRUE(C.Selection().Focused()->Tagged);
    EXPECT_EQ(C.Selection().Items().front(), C.Selection().Focused());

    Run(*W, "actTagsFilter");
    EXPECT_EQ(VisibleNames(*W).size(), 2);
    for (const TImageItem* I : C.VisibleItems)
        EXPECT_TRUE(I->Tagged);
    C.Filters().ApplyNameFilter(QString());

    // Clearing tags leaves the images hidden by a filter tagged.
    C.Filters().ApplyNameFilter(QStringLiteral("b."));
    ASSERT_EQ(VisibleNames(*W), QStringList{"b.png"});
    C.Filters().ApplyNameFilter(QStringLiteral("e."));
    Run(*W, "actTagsClear");
    EXPECT_FALSE(ItemNamed(*W, "e.png")->Tagged);
    EXPECT_TRUE(ItemNamed(*W, "b.png")->Tagged);
    C.Filters().ApplyNameFilter(QString());
    Select(*W, {});
    Run(*W, "actTagsSelectTagged");
    EXPECT_EQ(SelectedNames(*W), QStringList{"b.png"});
}

TEST_F(FormMainMarks, SelectAllNoneAndInvert)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TVireldo& C = *W->Core();
    const QStringList All{"a.png", "b.png", "c.png", "d.png", "e.png", "f.jpg"};

    Select(*W, {"c.png"});
    const TImageItem* Focus = C.Selection().Focused();
    ASSERT_NE(Focus, nullptr);
    Run(*W, "actSelectAll");
    EXPECT_EQ(SelectedNames(*W), All);
    EXPECT_EQ(Names(C.Selection().Items()), VisibleNames(*W)); // in display order
    EXPECT_EQ(C.Selection().Focused(), Focus);
    EXPECT_EQ(W->Status()->PanelText(4), "6 images (6 selected)");

    // Every image selected: inverting leaves nothing selected and nothing focused.
    Run(*W, "actSelectInvert");
    EXPECT_TRUE(C.Selection().Items().empty());
    EXPECT_EQ(C.Selection().Focused(), nullptr);
    EXPECT_EQ(W->Status()->PanelText(4), "6 images (0 selected)");

    // An empty selection inverts to all.
    Run(*W, "actSelectInvert");
    EXPECT_EQ(SelectedNames(*W), All);

    Select(*W, {"a.png", "d.png"});
    Run(*W, "actSelectInvert");
    EXPECT_EQ(SelectedNames(*W), (QStringList{"b.png", "c.png", "e.png", "f.jpg"}));
    EXPECT_EQ(C.Selection().Focused(), nullptr);

    // Only visible images take part.
    C.Filters().ApplyNameFilter(QStringLiteral(".png"));
    ASSERT_EQ(C.VisibleItems.size(), 5u);
    Select(*W, {"a.png"});
    Run(*W, "actSelectInvert");
    EXPECT_EQ(SelectedNames(*W), (QStringList{"b.png", "c.png", "d.png", "e.png"}));
    Run(*W, "actSelectAll");
    EXPECT_EQ(C.Selection().Items().size(), 5u);

    Run(*W, "actSelectNone");
    EXPECT_TRUE(C.Selection().Items().empty());
    EXPECT_EQ(C.Selection().Focused(), nullptr);
    EXPECT_EQ(W->Status()->PanelText(4), "5 of 6 images (0 selected)");
}

TEST_F(FormMainMarks, RatingsAndColorLabelsReachTheCatalogue)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    const QStringList Three{"a.png", "c.png", "f.jpg"};
    Select(*W, Three);
    ASSERT_EQ(W->Core()->Selection().Items().size(), 3u);

    Run(*W, "actRating3");
    Run(*W, "actColor5");
    for (const QString& N : Three) {
        const TImageItem* I = ItemNamed(*W, N);
        ASSERT_GT(I->ImageID, 0) << N.toStdString();
        EXPECT_EQ(I->Rating, 3);
        EXPECT_EQ(I->Color, 5);
        EXPECT_EQ(Row(*W, I), std::make_pair(3, 5)) << N.toStdString();
    }
    const TImageItem* Other = ItemNamed(*W, "b.png");
    EXPECT_EQ(Other->Rating, 0);
    EXPECT_EQ(Other->Color, 0);

    // Shift+0 clears only the colour labels.
    Run(*W, "actColor0");
    for (const QString& N : Three)
        EXPECT_EQ(Row(*W, ItemNamed(*W, N)), std::make_pair(3, 0)) << N.toStdString();

    Run(*W, "actColor2");
    Run(*W, "actRating0");
    for (const QString& N : Three)
        EXPECT_EQ(Row(*W, ItemNamed(*W, N)), std::make_pair(0, 2)) << N.toStdString();

    Run(*W, "actRating5");
    Run(*W, "actClearRatingColor");
    for (const QString& N : Three) {
        EXPECT_EQ(ItemNamed(*W, N)->Rating, 0);
        EXPECT_EQ(ItemNamed(*W, N)->Color, 0);
        EXPECT_EQ(Row(*W, ItemNamed(*W, N)), std::make_pair(0, 0)) << N.toStdString();
    }

    // The unrated highlight follows a new rating.
    Run(*W, "actHLUnrated");
    Select(*W, {"b.png"});
    Run(*W, "actRating1");
    EXPECT_FALSE(ItemNamed(*W, "b.png")->Highlighted);
    EXPECT_TRUE(ItemNamed(*W, "a.png")->Highlighted);
    EXPECT_EQ(Prompter.Count("message"), 0);
}

TEST_F(FormMainMarks, ACatalogueFailureIsShownAndChangesNothing)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TVireldo& C = *W->Core();
    Select(*W, {"a.png", "b.png", "c.png"});
    Run(*W, "actRating2");
    ASSERT_EQ(Prompter.Count("message"), 0);

    // The catalogue refuses the third row: the whole change is undone and the reason shown.
    const int Third = ItemNamed(*W, "c.png")->ImageID;
    MainDB(*C.Db).Exec(QStringLiteral("CREATE TEMP TRIGGER Refuse BEFORE UPDATE ON main.Images WHEN NEW.Rating = 4 "
                                      "AND OLD.ImageID = %1 BEGIN SELECT RAISE(ABORT, 'row refused'); END;")
                           .arg(Third)
                           .toStdString());
    Run(*W, "actRating4");
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(Prompter.Prompts[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(Prompter.Prompts[0].Text.contains("row refused")) << Prompter.Prompts[0].Text.toStdString();
    EXPECT_TRUE(Prompter.Prompts[0].Text.startsWith("The rating could not be stored."))
        << Prompter.Prompts[0].Text.toStdString();
    for (const char* N : {"a.png", "b.png", "c.png"}) {
        EXPECT_EQ(ItemNamed(*W, N)->Rating, 2) << N;
        EXPECT_EQ(Row(*W, ItemNamed(*W, N)).first, 2) << N;
    }

    // Clearing both stops at the first failure.
    MainDB(*C.Db).Exec("DROP TRIGGER temp.Refuse;");
    MainDB(*C.Db).Exec("CREATE TEMP TRIGGER Refuse BEFORE UPDATE ON main.Images "
                       "WHEN NEW.Color <> OLD.Color BEGIN SELECT RAISE(ABORT, 'colour refused'); END;");
    Run(*W, "actColor3");
    ASSERT_EQ(Prompter.Count("message"), 2);
    MainDB(*C.Db).Exec("DROP TRIGGER temp.Refuse;");
    Run(*W, "actColor3");
    MainDB(*C.Db).Exec("CREATE TEMP TRIGGER Refuse BEFORE UPDATE ON main.Images "
                       "WHEN NEW.Color = 0 BEGIN SELECT RAISE(ABORT, 'colour refused'); END;");
    Run(*W, "actClearRatingColor");
    ASSERT_EQ(Prompter.Count("message"), 3);
    EXPECT_TRUE(Prompter.Prompts[2].Text.contains("colour refused"));
    for (const char* N : {"a.png", "b.png", "c.png"})
        EXPECT_EQ(Row(*W, ItemNamed(*W, N)), std::make_pair(2, 3)) << N;
    MainDB(*C.Db).Exec("DROP TRIGGER temp.Refuse;");
}

TEST_F(FormMainMarks, CheckedStatesAreKeptInWindowIni)
{
    {
        auto W = Open();
        ASSERT_TRUE(W && !W->StartFailed());
        Run(*W, "actHLUnrated");
        Run(*W, "actHLInvalidExt");
        Run(*W, "actTagsShowBox");
        W->close();
    }
    {
        auto W = Open();
        ASSERT_TRUE(W && !W->StartFailed());
        TVireldo& C = *W->Core();
        EXPECT_TRUE(W->actHLUnrated->isChecked());
        EXPECT_TRUE(W->actHLInvalidExt->isChecked());
        EXPECT_TRUE(W->actTagsShowBox->isChecked());
        EXPECT_FALSE(W->actHLAnimated->isChecked());
        EXPECT_FALSE(W->actHLUncategorized->isChecked());
        // The core starts with them, and the scanned images are highlighted by them.
        EXPECT_TRUE(C.Highlights().IsOn(THighlight::Unrated));
        EXPECT_TRUE(C.Highlights().IsOn(THighlight::InvalidExt));
        EXPECT_TRUE(C.Grid().ShowMarkBoxes());
        EXPECT_FALSE(C.Highlights().IsOn(THighlight::Animated));
        EXPECT_FALSE(C.Highlights().IsOn(THighlight::Uncategorized));
        EXPECT_EQ(HighlightedNames(*W).size(), 6);
        // Unticking works from the restored state.
        Run(*W, "actHLUnrated");
        EXPECT_EQ(HighlightedNames(*W), QStringList{"f.jpg"});
        Run(*W, "actTagsShowBox");
        W->close();
    }
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    EXPECT_FALSE(W->actHLUnrated->isChecked());
    EXPECT_FALSE(W->Core()->Highlights().IsOn(THighlight::Unrated));
    EXPECT_FALSE(W->Core()->Grid().ShowMarkBoxes());
    EXPECT_TRUE(W->Core()->Highlights().IsOn(THighlight::InvalidExt));
}

TEST_F(FormMainMarks, ShortcutsReachTheActions)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TVireldo& C = *W->Core();
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
    W->ThumbsPane()->setFocus();
    Select(*W, {"b.png"});

    QTest::keyClick(W->ThumbsPane(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(C.Selection().Items().size(), 6u);
    QTest::keyClick(W->ThumbsPane(), Qt::Key_3, Qt::AltModifier);
    for (const TImageItem* I : C.VisibleItems)
        EXPECT_EQ(Row(*W, I).first, 3) << I->Name.toStdString();
    QTest::keyClick(W->ThumbsPane(), Qt::Key_F4);
    EXPECT_TRUE(C.Grid().ShowMarkBoxes());
}
