// The conflict dialog built offscreen: what it shows and what each of its buttons answers.
#include "Seams.h"
#include "fileops_fixture.h"

#include "Form.Filename.Conflict.h"
#include "TImgView32.h"
#include "CatalogueTestAccess.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// "dest" holds a.jpg (catalogued, rated 3) and b.jpg (not catalogued); "pics" holds a.jpg and
// b.jpg and is open. A run moves both into dest.
struct DialogFixture : FileOpsFixture {
    // pics holds the incoming files, shown on the right; dest holds the existing ones, shown on
    // the left with the caption "Replace".
    QString pics, dest;
    // Contents are read before any answer, so each check can tell by bytes which file ended up
    // under which name.
    QByteArray bytesA, bytesB, bytesDestA, bytesDestB;
    // TearDown drops these in reverse order (dialog, then run, then ops after EndUpdate), because
    // the dialog is built over run and run over ops.
    std::unique_ptr<TFileOps> ops;
    std::unique_ptr<TFilenameConflict> run;
    std::unique_ptr<TFFilenameConflict> dialog;

    // The order matters: dest is loaded before b.jpg is made there, so dest/a.jpg gets a catalogue
    // row and dest/b.jpg does not. pics is loaded last, so it is the open folder whose items Init
    // receives.
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        pics = Folder("pics");
        dest = Folder("dest");
        MakeImage(pics + "a.jpg", 64, 48, 1);
        MakeImage(pics + "b.jpg", 40, 30, 2);
        MakeImage(dest + "a.jpg", 32, 24, 7);
        Load(dest);
        const int idDestA = Item("a.jpg")->ImageID;
        // Rating 3 and Color 0 produce the "Rating: 3, No color" line that the first check reads
        // back.
        MainDB(*core->Db).Cached("UPDATE Images SET Rating=3, Color=0 WHERE ImageID=?")->BindInt(1, idDestA).Execute();
        MakeImage(dest + "b.jpg", 30, 20, 8);
        Load(pics);
        bytesA = Read(pics + "a.jpg");
        bytesB = Read(pics + "b.jpg");
        bytesDestA = Read(dest + "a.jpg");
        bytesDestB = Read(dest + "b.jpg");
        // BeginUpdate pairs with the EndUpdate in TearDown, which runs only when ops was made,
        // since an ASSERT can end SetUp early.
        ops = std::make_unique<TFileOps>(*core, Prompter());
        ops->BeginUpdate();
        run = std::make_unique<TFilenameConflict>(*ops);
        // true makes the run a move, so the caption reads "Move Files"; the run built with false
        // reads "Copy Files".
        ASSERT_TRUE(run->Init(dest, {Item("a.jpg"), Item("b.jpg")}, true));
        dialog = std::make_unique<TFFilenameConflict>(*run);
        dialog->Start();
        // Clears what the loads asked, so each case counts only the prompts its own answer raised.
        prompter.Prompts.clear();
    }

    void TearDown() override
    {
        dialog.reset();
        run.reset();
        if (ops)
            ops->EndUpdate();
        ops.reset();
        FileOpsFixture::TearDown();
    }

    QPushButton* Button(const char* name) { return dialog->findChild<QPushButton*>(QLatin1String(name)); }
};

TEST_F(DialogFixture, ShowsBothFilesOfTheFirstConflict)
{
    // "(1 of 2)" because both a.jpg and b.jpg already exist in dest.
    EXPECT_EQ(dialog->windowTitle(), "Move Files - Filename Conflict (1 of 2)");
    EXPECT_EQ(dialog->eFilenameL->text(), dest + "a.jpg");
    EXPECT_EQ(dialog->eFilenameR->text(), pics + "a.jpg");
    EXPECT_EQ(dialog->BoxL->title(), "Replace");
    EXPECT_EQ(dialog->BoxR->title(), "With");
    // 32 and 64 are the widths given to MakeImage for dest/a.jpg and pics/a.jpg.
    EXPECT_EQ(dialog->ViewL->Bitmap().Width(), 32);
    EXPECT_EQ(dialog->ViewR->Bitmap().Width(), 64);
    // Size, pixel size from the JPEG header, date, and the catalogue's rating and colour label.
    const QStringList left = dialog->InfoL.split(QStringLiteral("\n\r"));
    // The info is four lines joined by "\n\r": size, pixel size, date, then rating and colour.
    ASSERT_EQ(left.size(), 4);
    EXPECT_TRUE(left[0].endsWith(" bytes") || left[0].endsWith(" KB")) << left[0].toStdString();
    EXPECT_EQ(left[1], "32 x 24");
    EXPECT_FALSE(left[2].isEmpty());
    EXPECT_EQ(left[3], "Rating: 3, No color");
    EXPECT_EQ(dialog->InfoR.split(QStringLiteral("\n\r"))[1], "64 x 48");
    // The label shows the same info without the '\r' of the separator.
    EXPECT_FALSE(dialog->lDataL->text().contains(QLatin1Char('\r')));
    EXPECT_TRUE(dialog->lDataL->text().contains(QStringLiteral("Rating: 3, No color")));
    // Hidden because the .jpg extension fits the JPEG content; compare
    // FixButtonShowsWhenTheExtensionDoesNotFitTheContent.
    EXPECT_FALSE(dialog->bFixNameL->isVisibleTo(dialog.get()));
    // Cancel is the default button, and Cancel leaves both files as they were.
    EXPECT_TRUE(dialog->bCancel->isDefault());
}

TEST_F(DialogFixture, AnUncataloguedExistingFileSaysSo)
{
    // Skip opens the second conflict, b.jpg, whose existing file has no catalogue row.
    Button("bSkip")->click();
    EXPECT_EQ(dialog->windowTitle(), "Move Files - Filename Conflict (2 of 2)");
    EXPECT_TRUE(dialog->InfoL.endsWith(QStringLiteral("\n\r\n\rNot in database"))) << dialog->InfoL.toStdString();
    // With no row for the left file, the run holds no left item.
    EXPECT_FALSE(run->LeftItem);
}

TEST_F(DialogFixture, TheSidesShareTheWidth)
{
    // The layout takes effect only once the dialog is shown and its events are processed.
    dialog->show();
    dialog->resize(800, 600);
    QCoreApplication::processEvents();
    // Worked numbers: each box is 800/2 - 18 = 382 wide, and the right box starts 8 pixels after
    // the left one ends.
    EXPECT_EQ(dialog->BoxL->width(), 800 / 2 - 18);
    EXPECT_EQ(dialog->BoxR->width(), dialog->BoxL->width());
    EXPECT_EQ(dialog->BoxR->x(), dialog->BoxL->x() + dialog->BoxL->width() + 8);
    EXPECT_GE(dialog->minimumWidth(), 550);
    EXPECT_GE(dialog->minimumHeight(), 460);
}

TEST_F(DialogFixture, EscapeIsCancel)
{
    // reject is what Escape triggers on a QDialog; it ends the run and leaves both files
    // unchanged.
    dialog->reject();
    EXPECT_TRUE(run->Done);
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_EQ(Read(dest + "a.jpg"), bytesDestA);
}

// Each button of the dialog and what it leaves on disk and in the run.
struct ButtonCase {
    // Object name of the button, as found by Button().
    const char* Button;
    const char* Input; // answer of the rename box, or null
    bool Done;         // the run is over afterwards
    int Index;         // the conflict open afterwards (when not done)
    const char* DestA; // what dest/a.jpg holds: "in" the incoming file, "old" the existing one
    const char* PicsA; // "in" still there, "-" gone
    // How many files the trash holds afterwards.
    int Trashed;
};

class DialogButtonTest : public DialogFixture, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(DialogButtonTest, ButtonAnswers)
{
    const ButtonCase c = GetParam();
    // The rename box takes its answer from the fake prompter's queue.
    if (c.Input)
        prompter.InputAnswers = {QString::fromUtf8(c.Input)};
    QPushButton* b = Button(c.Button);
    ASSERT_TRUE(b) << c.Button;
    ASSERT_TRUE(b->isEnabled());
    b->click();
    EXPECT_EQ(run->Done, c.Done);
    if (!c.Done) {
        EXPECT_EQ(run->Index, c.Index);
    }
    // "in" expects the incoming bytes; any other value expects the original ones.
    EXPECT_EQ(Read(dest + "a.jpg"), QByteArray(c.DestA) == "in" ? bytesA : bytesDestA);
    EXPECT_EQ(Exists(pics + "a.jpg"), QByteArray(c.PicsA) == "in");
    EXPECT_EQ(Trashed().size(), c.Trashed);
    // Each case answers only the first conflict, so dest/b.jpg keeps its bytes in every row.
    EXPECT_EQ(Read(dest + "b.jpg"), bytesDestB) << "the second conflict is not touched";
}

// Replace and DeleteL both trash dest/a.jpg and bring the incoming file in. DeleteR trashes the
// incoming file instead. RenameR with "a2.jpg" moves pics/a.jpg away and keeps dest/a.jpg. An
// empty name keeps conflict 0 open and moves nothing. RenameL renames the existing file to
// a-old.jpg, so the incoming file takes a.jpg.
INSTANTIATE_TEST_SUITE_P(Buttons, DialogButtonTest,
                         ::testing::Values(ButtonCase{"bReplace", nullptr, false, 1, "in", "-", 1},
                                           ButtonCase{"bDeleteL", nullptr, false, 1, "in", "-", 1},
                                           ButtonCase{"bSkip", nullptr, false, 1, "old", "in", 0},
                                           ButtonCase{"bSkipAll", nullptr, true, 0, "old", "in", 0},
                                           ButtonCase{"bCancel", nullptr, true, 0, "old", "in", 0},
                                           ButtonCase{"bDeleteR", nullptr, false, 1, "old", "-", 1},
                                           ButtonCase{"bRenameR", "a2.jpg", false, 1, "old", "-", 0},
                                           ButtonCase{"bRenameR", "", false, 0, "old", "in", 0},
                                           ButtonCase{"bRenameL", "a-old.jpg", false, 1, "in", "-", 0}));

TEST_F(DialogFixture, ReplaceAllFinishesTheRunAndReplacesTheUncataloguedOneToo)
{
    // Replace All also covers b.jpg even though dest/b.jpg has no row: both old files go to the
    // trash and the dialog ends Accepted.
    dialog->bReplaceAll->click();
    EXPECT_TRUE(run->Done);
    EXPECT_EQ(Read(dest + "a.jpg"), bytesA);
    EXPECT_EQ(Read(dest + "b.jpg"), bytesB);
    EXPECT_EQ(Trashed(), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(DialogFixture, FixButtonShowsWhenTheExtensionDoesNotFitTheContent)
{
    // The fixture's dialog and run are dropped first, so a fresh run can be built over the same
    // ops.
    dialog.reset();
    run.reset();
    // The content stays JPEG under a .png name on both sides, so both fix buttons show.
    ASSERT_TRUE(QFile::rename(pics + "b.jpg", pics + "b.png"));
    ASSERT_TRUE(QFile::copy(dest + "b.jpg", dest + "b.png"));
    TImageItem* b = Item("b.jpg");
    b->Name = "b.png";
    b->FileName = pics + "b.png";
    // The item is renamed in memory, and the view is told its old path.
    core->ViewItems().ItemPathChanged(*b, pics + "b.jpg");
    run = std::make_unique<TFilenameConflict>(*ops);
    ASSERT_TRUE(run->Init(dest, {b}, false));
    dialog = std::make_unique<TFFilenameConflict>(*run);
    dialog->Start();
    EXPECT_EQ(dialog->windowTitle(), "Copy Files - Filename Conflict (1 of 1)");
    EXPECT_TRUE(dialog->bFixNameL->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->bFixNameR->isVisibleTo(dialog.get()));
}

// Needs no fixture: BuildConflictInfo is checked on its own with a plain item.
TEST(ConflictInfo, Texts)
{
    EnsureWidgetsApp();
    QTemporaryDir tmp;
    const QString jpg = tmp.filePath("p.jpg");
    FileOpsFixture::MakeImage(jpg, 64, 48);
    TImageItem item;
    item.Format = ifJPEG;
    item.Rating = 0;
    item.Color = 2;
    // The JPEG header wins over the size passed in.
    QStringList lines = BuildConflictInfo(&item, jpg, 7, 7).split(QStringLiteral("\n\r"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], "64 x 48");
    // Rating 0 reads "No rating", and colour 2 reads "Color: 2".
    EXPECT_EQ(lines[3], "No rating, Color: 2");
    // Not a JPEG: the size passed in.
    const QString png = tmp.filePath("p.png");
    FileOpsFixture::MakeImage(png, 10, 12);
    lines = BuildConflictInfo(nullptr, png, 10, 12).split(QStringLiteral("\n\r"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], "10 x 12");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Not in database");
    // A file that cannot be read.
    EXPECT_EQ(BuildConflictInfo(nullptr, tmp.filePath("missing.png"), 1, 2),
              "Error getting image information\n\r1 x 2\n\r\n\rNot in database");
}

TEST_F(DialogFixture, OpensAboveAWindowThatStaysOnTopWhileOneIsShown)
{
    // The full-screen viewer's kind of window: shown or hidden, and the flag the dialog gets.
    QWidget staying(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QWidget plain(nullptr, Qt::Window);
    // A plain window that is shown must not give the dialog the flag.
    plain.show();
    const struct {
        bool stayingShown;
        bool onTop;
    } cases[] = {{false, false}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stayingShown);
        staying.setVisible(c.stayingShown);
        TFFilenameConflict fresh(*run);
        KeepAboveStayingWindows(fresh);
        EXPECT_EQ(fresh.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
    }
}
