// The select-items check list over a real core and folder, driven without a modal loop: captions
// and buttons by kind, checking and unchecking mirrored into the grid, the result on OK and Cancel,
// "Cancel and select checked images", text entries, the thumbnail pane and images the core frees.
#include "fileops_fixture.h"

#include "Form.SelectItems.h"
#include "TPaintBox32.h"
#include "vdCoreTestHooks.h"

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

// The fixture loads four images into the core, so each test has a grid to mirror into. Any rule
// the core reports as broken is turned into a test failure.
struct SelectItemsDialog : FileOpsFixture {
    QString dir;
    std::unique_ptr<TFSelectItems> dialog;
    int shown = 0;

    void SetUp() override
    {
        FileOpsFixture::SetUp();
        dir = Folder("pics");
        for (int i = 0; i < 4; ++i)
            MakeImage(dir + QStringLiteral("p%1.png").arg(i), 48, 32, uint32_t(i + 1));
        Load(dir);
        ASSERT_EQ(core->VisibleItems.size(), 4u);
        QString why;
        TCoreTestHooks(*core).SetBrokenRuleHandler([](const QString& Why) { ADD_FAILURE() << Why.toStdString(); });
        dialog = std::make_unique<TFSelectItems>(*core);
    }

    void TearDown() override
    {
        // The dialog is built over the core, so it is destroyed before the fixture's own teardown
        // runs.
        dialog.reset();
        FileOpsFixture::TearDown();
    }

    // The modal run answers with Answer after Step has played with the open dialog.
    void Answer(std::function<void(TFSelectItems&)> Step)
    {
        // This replaces the modal loop. Step drives the dialog directly, and the result its button
        // set becomes Execute's answer. The counter shows whether Execute opened the dialog at
        // all.
        dialog->RunModal = [this, Step](QDialog& D) {
            ++shown;
            auto& S = static_cast<TFSelectItems&>(D);
            Step(S);
            return S.result();
        };
    }

    std::vector<const TImageItem*> Items(std::initializer_list<const char*> Names)
    {
        std::vector<const TImageItem*> out;
        for (const char* n : Names)
            out.push_back(Item(QString::fromLatin1(n)));
        return out;
    }

    std::vector<const TImageItem*> Selection() const { return core->Selection().Items().Copy(); }
};

TEST_F(SelectItemsDialog, CaptionAndOkButtonFollowTheKind)
{
    // Kind codes 0 to 5 go through FileOpKindFromCode. An empty title gives the kind's own
    // caption. A given title replaces only the caption; the OK text still follows the kind.
    const struct {
        int Kind;
        QString Title;
        QString Caption;
        QString Ok;
    } cases[] = {
        {0, "", "Select Images To Process", "OK"},    {1, "", "Select Images To Move", "Move"},
        {2, "", "Select Images To Copy", "Copy"},     {3, "", "Select Images To Save", "Save"},
        {4, "", "Select Images To Rename", "Rename"}, {5, "", "Select Images To Delete", "Delete"},
        {5, "Pick some", "Pick some", "Delete"},      {0, "File Operations", "File Operations", "OK"},
    };
    std::vector<int> images;
    // Each Prepare asks for exactly one image, and the vector records those requests in case
    // order. Both kind-5 cases ask for the same index, so a custom title does not change the
    // image.
    dialog->Images = [&](int Image) {
        images.push_back(Image);
        return QIcon();
    };
    for (const auto& c : cases) {
        // A text entry is added before each Prepare, so the count check below proves that Prepare
        // empties the list.
        dialog->AddText("left over", "");
        dialog->Prepare(c.Title, FileOpKindFromCode(c.Kind));
        EXPECT_EQ(dialog->windowTitle(), c.Caption) << c.Kind;
        EXPECT_EQ(dialog->bOK->text(), c.Ok) << c.Kind;
        EXPECT_EQ(dialog->Count(), 0) << "Prepare empties the list";
    }
    EXPECT_EQ(images, (std::vector<int>{52, 38, 41, 11, 46, 10, 10, 52}));
    EXPECT_EQ(dialog->bCheckAll->text(), "Check All");
    EXPECT_EQ(dialog->bCheckNone->text(), "Uncheck All");
    EXPECT_EQ(dialog->bCancel->text(), "Cancel");
    EXPECT_EQ(dialog->SelectlistedandCancel1->text(), "Cancel and select checked images");
    EXPECT_GE(dialog->minimumWidth(), 450);
    EXPECT_GE(dialog->minimumHeight(), 282);
}

TEST_F(SelectItemsDialog, UncheckedImagesAreLeftOutAndTheGridFollowsTheChecks)
{
    // Focus goes to p1, the item at index 1, and is then replaced by a selection of the other
    // three. Its ID is kept to check how the grid is restored when the dialog closes.
    core->Selection().SelectIndex(1, true, false);
    const int focusedID = core->Selection().Focused()->ImageID;
    const auto three = Items({"p0.png", "p2.png", "p3.png"});
    core->Selection().SetSelection(three);
    Answer([&](TFSelectItems& D) {
        EXPECT_EQ(D.windowTitle(), "Select Images To Delete");
        EXPECT_EQ(D.bOK->text(), "Delete");
        ASSERT_EQ(D.Count(), 3);
        EXPECT_EQ(D.CheckedCount(), 3);
        EXPECT_EQ(D.lbChecks->item(0)->text(), "p0.png");
        EXPECT_EQ(D.Entry(2).Item, three[2]);
        // The first entry is shown and the grid's focus is cleared.
        ASSERT_NE(D.Current(), nullptr);
        EXPECT_EQ(D.Current()->Index, 0);
        EXPECT_EQ(D.lInfo->text(), three[0]->FileName);
        EXPECT_EQ(core->Selection().Focused(), nullptr);

        // Unchecking takes the image out of the grid's selection, checking puts it back.
        D.SetChecked(1, false);
        EXPECT_EQ(D.CheckedCount(), 2);
        EXPECT_FALSE(D.Entry(1).Checked);
        EXPECT_EQ(Selection(), (std::vector<const TImageItem*>{three[0], three[2]}));
        D.SetChecked(1, true);
        EXPECT_EQ(std::count(core->Selection().Items().begin(), core->Selection().Items().end(), three[1]), 1);
        EXPECT_EQ(core->Selection().Focused(), three[1]);
        // Unchecking the list item itself, not through SetChecked, is mirrored into the grid in
        // the same way.
        D.lbChecks->item(1)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(std::count(core->Selection().Items().begin(), core->Selection().Items().end(), three[1]), 0);
        D.bOK->click();
    });
    // Only the checked entries come back, in list order: p0 and p3.
    const auto picked = dialog->Execute(three, TFileOpKind::Delete);
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, (std::vector<const TImageItem*>{three[0], three[2]}));
    // Closing gives the grid back its focused image as the only selection.
    ASSERT_NE(core->Selection().Focused(), nullptr);
    EXPECT_EQ(core->Selection().Focused()->ImageID, focusedID);
    EXPECT_EQ(Selection(), (std::vector<const TImageItem*>{core->Selection().Focused()}));
}

TEST_F(SelectItemsDialog, EmptyListCancelAndCheckButtons)
{
    Answer([](TFSelectItems& D) { D.bOK->click(); });
    // An empty list returns no answer at all, and RunModal is never called.
    EXPECT_FALSE(dialog->Execute({}, TFileOpKind::Delete).has_value());
    EXPECT_EQ(shown, 0) << "an empty list shows nothing";

    // Nothing focused before: nothing selected after, whichever way it closes.
    core->Selection().SelectIndex(-1, true, false);
    const auto all = Items({"p0.png", "p1.png", "p2.png", "p3.png"});
    Answer([](TFSelectItems& D) {
        D.bCheckNoneClick();
        EXPECT_EQ(D.CheckedCount(), 0);
        D.bCheckAllClick();
        EXPECT_EQ(D.CheckedCount(), 4);
        D.bCancel->click();
    });
    EXPECT_FALSE(dialog->Execute(all, TFileOpKind::Copy).has_value());
    EXPECT_TRUE(core->Selection().Items().empty());
    EXPECT_EQ(core->Selection().Focused(), nullptr);

    // OK with every entry unchecked answers an empty list, not a cancel.
    Answer([](TFSelectItems& D) {
        D.bCheckNone->click();
        D.bOK->click();
    });
    const auto none = dialog->Execute(all, TFileOpKind::Move);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    // The title bar's close box is a cancel.
    Answer([](TFSelectItems& D) { D.reject(); });
    EXPECT_FALSE(dialog->Execute(all, TFileOpKind::Process).has_value());
    EXPECT_EQ(dialog->windowTitle(), "File Operations");
}

// A key pressed on W, delivered as the window system would (to W, then on to its parents).
void Press(QWidget* W, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    // sendEvent delivers synchronously, so whatever the key did to the result has happened by the
    // time Press returns.
    QKeyEvent Down(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(W, &Down);
    QKeyEvent Up(QEvent::KeyRelease, Key, Modifiers);
    QApplication::sendEvent(W, &Up);
}

// What Enter answers: OK for a list that confirms by default, Cancel for one that keeps by
// default (there only a press on OK itself confirms); Escape always cancels.
TEST_F(SelectItemsDialog, EnterAnswersTheDefaultOfTheUse)
{
    const auto two = Items({"p1.png", "p2.png"});
    const struct {
        const char* What;
        TSelectDefault Default;
        std::function<void(TFSelectItems&)> Press;
        bool Confirmed;
    } cases[] = {
        {"Enter, confirming", TSelectDefault::Confirm, [](TFSelectItems& D) { Press(D.lbChecks, Qt::Key_Return); }, true},
        {"Enter, keeping", TSelectDefault::Cancel, [](TFSelectItems& D) { Press(D.lbChecks, Qt::Key_Return); }, false},
        {"keypad Enter, keeping", TSelectDefault::Cancel,
         [](TFSelectItems& D) { Press(D.lbChecks, Qt::Key_Enter, Qt::KeypadModifier); }, false},
        {"Enter on Cancel, keeping", TSelectDefault::Cancel,
         [](TFSelectItems& D) {
             D.bCancel->setFocus();
             Press(D.bCancel, Qt::Key_Return);
         },
         false},
        {"Escape, confirming", TSelectDefault::Confirm, [](TFSelectItems& D) { Press(D.lbChecks, Qt::Key_Escape); }, false},
        {"Enter on OK, keeping", TSelectDefault::Cancel,
         [](TFSelectItems& D) {
             D.bOK->setFocus();
             Press(D.bOK, Qt::Key_Return);
         },
         true},
        {"OK clicked, keeping", TSelectDefault::Cancel, [](TFSelectItems& D) { D.bOK->click(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Showing and activating the dialog lets Qt's default-button and Escape handling act on
        // the key. The result is reset to -1 first, so only this case's key decides, not the
        // answer from the previous case.
        Answer([&](TFSelectItems& D) {
            EXPECT_EQ(D.DefaultAnswer(), c.Default);
            // OK is the default button only for the Confirm default. That is why a plain Enter
            // confirms in one case and cancels in the other.
            EXPECT_EQ(D.bOK->isDefault(), c.Default == TSelectDefault::Confirm);
            D.show();
            QApplication::setActiveWindow(&D);
            D.setResult(-1);
            c.Press(D);
            D.hide();
        });
        const auto picked = dialog->Execute(two, TFileOpKind::Delete, c.Default);
        EXPECT_EQ(picked.has_value(), c.Confirmed);
        if (picked) {
            EXPECT_EQ(*picked, two);
        }
    }
    // Prepare without a default confirms again.
    dialog->Prepare(QString(), TFileOpKind::Delete);
    EXPECT_EQ(dialog->DefaultAnswer(), TSelectDefault::Confirm);
}

TEST_F(SelectItemsDialog, CancelAndSelectCheckedLeavesExactlyTheCheckedSelected)
{
    // p0 starts selected and is not in the list. After "Cancel and select checked", the grid holds
    // exactly p1 and p3: p0 is dropped and the unchecked p2 is left out, even though Execute
    // reports a cancel.
    core->Selection().SelectIndex(0, true, false);
    const auto three = Items({"p1.png", "p2.png", "p3.png"});
    int events = 0;
    core->Events().OnSelectionChanged = [&] { ++events; };
    Answer([&](TFSelectItems& D) {
        D.SetChecked(1, false);
        // The counter is reset just before the trigger, so only the events raised by the trigger
        // itself are counted.
        events = 0;
        D.SelectlistedandCancel1->trigger();
        EXPECT_GE(events, 1) << "the selection event is raised";
    });
    EXPECT_FALSE(dialog->Execute(three, TFileOpKind::Delete).has_value());
    EXPECT_EQ(Selection(), (std::vector<const TImageItem*>{three[0], three[2]}));
    // The hook captures this test's local counter and must not outlive it.
    core->Events().OnSelectionChanged = nullptr;
}

TEST_F(SelectItemsDialog, TextEntriesShowNoPaneAndTheirInfo)
{
    // Text entries are added after Prepare, which clears the list; their second argument is what
    // the info label shows.
    dialog->Prepare("Pick", TFileOpKind::Process);
    dialog->AddText("a", "first");
    dialog->AddText("b", "");
    Answer([](TFSelectItems& D) {
        EXPECT_FALSE(D.ThumbWanted());
        EXPECT_FALSE(D.Thumb->isVisibleTo(&D));
        EXPECT_EQ(D.lInfo->text(), "first");
        EXPECT_EQ(D.Current(), nullptr) << "a text entry is never the current image";
        D.SelectEntry(1);
        EXPECT_EQ(D.lInfo->text(), "");
        D.SetChecked(0, false);
        D.bOK->click();
    });
    // ShowModal answers true on OK. CheckedList reports one mark per entry, in the order the
    // entries were added.
    EXPECT_TRUE(dialog->ShowModal());
    EXPECT_EQ(dialog->CheckedList(), (std::vector<bool>{false, true}));
    // The marks stay readable after the dialog closed, until it is prepared again.
    EXPECT_EQ(dialog->Count(), 2);
}

TEST_F(SelectItemsDialog, TheShownImageIsPaintedAsAGridCell)
{
    const auto two = Items({"p0.png", "p1.png"});
    TImageItem* second = TCoreTestHooks(*core).Writable(two[1]);
    // A stored thumbnail is read back when the item holds none.
    second->Thumbnail.reset();
    ASSERT_FALSE(second->HasThumbnail());
    Answer([&](TFSelectItems& D) {
        ASSERT_TRUE(D.Thumb->isVisibleTo(&D));
        EXPECT_GT(D.Thumb->width(), core->Thumbnail.Width / 2);
        EXPECT_EQ(D.Thumb->Buffer().Width(), D.Thumb->width());
        // The list starts right of the pane.
        EXPECT_GE(D.lbChecks->x(), D.Thumb->x() + D.Thumb->width());
        D.SelectEntry(1);
        EXPECT_TRUE(second->HasThumbnail());
        const TBitmap32& B = D.Thumb->Buffer();
        const TColor32 corner = B.Pixel(0, 0);
        // The thumbnail counts as painted when more than 100 pixels differ from the top-left
        // corner, since an unpainted pane would be one flat colour.
        int differ = 0;
        for (int y = 0; y < B.Height(); ++y)
            for (int x = 0; x < B.Width(); ++x)
                differ += B.Pixel(x, y) != corner;
        EXPECT_GT(differ, 100) << "the cell was painted into the pane";
        // A click on the pane of a checked image selects it in the grid.
        D.ThumbClick();
        EXPECT_EQ(core->Selection().Focused(), second);
        D.bOK->click();
    });
    ASSERT_TRUE(dialog->Execute(two, TFileOpKind::Delete).has_value());
}

TEST_F(SelectItemsDialog, AnImageTheCoreFreesIsNeverHandedBack)
{
    const auto three = Items({"p0.png", "p1.png", "p2.png"});
    const TImageItem* doomed = three[1];
    // The core's item-freed event is forwarded to the dialog; that forwarding is how an entry
    // learns its image is gone.
    core->Events().OnItemFreed = [&](const TImageItem* I) { dialog->ItemFreed(I); };
    Answer([&](TFSelectItems& D) {
        core->ViewItems().RemoveItem(doomed);
        EXPECT_TRUE(D.Entry(1).Gone);
        D.SelectEntry(1);
        EXPECT_EQ(D.Current(), nullptr);
        // Checking a freed entry again still keeps it out of the answer: only p0 and p2 come back.
        D.SetChecked(1, false);
        D.SetChecked(1, true);
        D.bOK->click();
    });
    const auto picked = dialog->Execute(three, TFileOpKind::Delete);
    core->Events().OnItemFreed = nullptr;
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, (std::vector<const TImageItem*>{three[0], three[2]}));
}

} // namespace

namespace {

TEST_F(SelectItemsDialog, EmptyingTheViewForgetsItsImagesButNotTheCallersOwn)
{
    // A record read apart from the view, as the settings' orphaned records are.
    TImageItem* viewed = Item("p1.png");
    ASSERT_GT(Item("p0.png")->ImageID, 0);
    // This record is loaded from the database by ID, separately from the view, so the core's Clear
    // does not free it.
    std::unique_ptr<TImageItem> own = core->Db->LoadImageItemByID(Item("p0.png")->ImageID, false).Value();
    ASSERT_TRUE(own);
    core->Events().OnItemFreed = [&](const TImageItem* I) { dialog->ItemFreed(I); };
    Answer([&](TFSelectItems& D) {
        // Clear frees only the items the view owns. Entry 0 is marked gone, while the caller's own
        // record stays current and is the only one returned.
        core->Clear();
        EXPECT_TRUE(D.Entry(0).Gone);
        EXPECT_FALSE(D.Entry(1).Gone);
        D.SelectEntry(1);
        ASSERT_NE(D.Current(), nullptr);
        EXPECT_EQ(D.Current()->Item, own.get());
        D.bOK->click();
    });
    const auto picked = dialog->Execute({viewed, own.get()}, TFileOpKind::Delete);
    core->Events().OnItemFreed = nullptr;
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, std::vector<const TImageItem*>{own.get()});
}

} // namespace
