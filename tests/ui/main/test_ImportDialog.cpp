// The XnViewMP import dialog over a real catalogue and an XnViewMP-shaped file (offscreen).
#include "CatalogueTestHost.h"
#include "Form.Import.h"
#include "Seams.h"
#include "TFakePrompter.h"
#include "TestApp.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Builds a foreign catalogue with the four tables the import reads. It has one folder (ID 10) at
// the given path, two images in it and one tag linked to image 1. The test expects same.jpg's row
// (size 200, rating 4) to be taken and changed.jpg's row (size 999, rating 5) to be left alone.
void MakeXnViewCatalogue(const QString& File, const QString& Folder)
{
    TSQLiteDatabase Db(File.toStdString());
    Db.Exec("CREATE TABLE Folders(FolderID INTEGER PRIMARY KEY, Pathname TEXT)");
    Db.Exec("CREATE TABLE Images(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Filename TEXT, Size INTEGER, "
            "Rating INTEGER, Color INTEGER)");
    Db.Exec("CREATE TABLE Tags(TagID INTEGER PRIMARY KEY, Label TEXT, ParentID INTEGER)");
    Db.Exec("CREATE TABLE TagsTree(ImageID INTEGER, TagID INTEGER)");
    // The folder path is bound as a parameter, so a quote or other odd character in the temporary
    // path cannot break the statement.
    Db.Prepare("INSERT INTO Folders VALUES(10, ?)").BindAll(Folder.toStdString()).Execute();
    Db.Exec("INSERT INTO Images VALUES(1, 10, 'same.jpg', 200, 4, 2)");
    Db.Exec("INSERT INTO Images VALUES(2, 10, 'changed.jpg', 999, 5, 5)");
    // A parent of -1 is the same top-level marker that AddCategory is given below.
    Db.Exec("INSERT INTO Tags VALUES(7, 'Holiday', -1)");
    Db.Exec("INSERT INTO TagsTree VALUES(1, 7)");
}

// Wires the dialog to the fixture's real catalogue through TImportHost callbacks, so an import
// writes to Db and the outcomes land in the counters below.
class ImportDialog : public CatalogueFixture {
protected:
    TFakePrompter Prompter;
    std::unique_ptr<TScopedSeams> Seams;
    std::unique_ptr<TFImportXnView> Form;
    int Imported = 0;
    int Failed = 0; // imports that ran and failed: the categories are rebuilt all the same
    // Path of the foreign catalogue file. SetUp only names it; each test writes it before the
    // dialog's picker returns it.
    QString Other;

    void SetUp() override
    {
        CatalogueFixture::SetUp();
        TestApp();
        Seams = std::make_unique<TScopedSeams>(&Prompter, nullptr);
        // Fills Host.TagList from the catalogue, which HasCategories reads when deciding whether
        // to warn. A test that adds a category must reload it, as the first test does.
        EXPECT_TRUE(Db->LoadCategories(Host.TagList, Host.TagDict).Ok());
        TImportHost H;
        H.Import = [this](const QString& FileName, const TImportOptions& Options,
                          const TCatalogueCommands::TProgress& Progress) {
            return TCatalogueCommands(Db.get()).ImportDatabase(FileName, Options, Progress);
        };
        H.HasCategories = [this] { return !Host.TagList.empty(); };
        // Each finished import bumps exactly one counter: Imported when it succeeded, Failed
        // otherwise.
        H.Imported = [this](bool Done) { ++(Done ? Imported : Failed); };
        Form = std::make_unique<TFImportXnView>(std::move(H));
        Form->show();
        Other = Path("XnView.db");
    }
};

TEST_F(ImportDialog, ImportsWhatMatchesReportsTheChangedFileAndClosesAfterwards)
{
    auto same = SaveNew("pics/same.jpg");
    auto changed = SaveNew("pics/changed.jpg", true, 1, 1);
    EXPECT_TRUE(Db->AddCategory("Mine", -1, 0).Ok());
    EXPECT_TRUE(Db->LoadCategories(Host.TagList, Host.TagDict).Ok());
    MakeXnViewCatalogue(Other, CatalogueFolder(Path("pics")));

    // "No" to the warning: nothing happens, not even the picker.
    Prompter.MessageAnswers = {TMsgResult::No};
    // With "No" to the warning, the only prompt is that warning (Prompts[0]); no picker is opened.
    Form->bImport->click();
    EXPECT_EQ(Prompter.Count("open"), 0);
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Warning");

    // A rating set by the user while the import runs must not land inside its transaction.
    bool RanInsideTransaction = true, Ran = false;
    // Queued before the click, this zero-delay timer can only run if the import lets events
    // through. It must still not have run after the click, and it runs at the next processEvents
    // outside any transaction.
    QTimer::singleShot(0, [&] {
        Ran = true;
        RanInsideTransaction = Db->InTransaction();
    });
    // Answers in order: Yes to the second warning, then OK to the final report. The picker hands
    // back Other, so Prompts[2] is the picker, after the two warnings.
    Prompter.MessageAnswers = {TMsgResult::Yes, TMsgResult::OK};
    Prompter.FileAnswers = {Other};
    Form->bImport->click();
    EXPECT_FALSE(Ran) << "no event ran during the import";
    QCoreApplication::processEvents();
    EXPECT_TRUE(Ran);
    EXPECT_FALSE(RanInsideTransaction);

    const auto& Open = Prompter.Prompts[2];
    EXPECT_EQ(Open.Kind, "open");
    EXPECT_EQ(Open.Text, TFImportXnView::DefaultCatalogue());
    const QStringList Lines = Form->Memo1->toPlainText().split('\n');
    EXPECT_EQ(Lines.first(), "Connecting to database...");
    EXPECT_TRUE(Lines.contains("Getting folders"));
    EXPECT_TRUE(Lines.contains("Getting images for folder: " + CatalogueFolder(Path("pics"))));
    EXPECT_EQ(Lines.last(), "Import finished.");
    const QString Done = Prompter.Prompts.back().Text;
    EXPECT_TRUE(Done.startsWith("Database import finished.")) << Done.toStdString();
    EXPECT_TRUE(Done.contains(changed->FileName)) << Done.toStdString();
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(Imported, 1);
    // The matching file takes the other catalogue's rating 4, while the file whose size differs
    // keeps its own 1 instead of 5.
    EXPECT_EQ(Db->LoadImageItemByID(same->ImageID, false).Value()->Rating, 4);
    EXPECT_EQ(Db->LoadImageItemByID(changed->ImageID, false).Value()->Rating, 1);
    // Importing categories replaced the "Mine" category added above, leaving only the file's one
    // tag.
    ASSERT_EQ(Host.TagList.size(), 1u);
    EXPECT_EQ(Host.TagList[0]->Label, "Holiday");
    EXPECT_FALSE(Db->OnProgress) << "the progress callback is cleared afterwards";
    EXPECT_TRUE(Form->GroupBox1->isEnabled());

    // Showing the dialog again empties the list.
    Form->hide();
    // Hiding and showing again is what clears the progress list.
    Form->show();
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
}

// Other here holds an unrelated table, so the import runs and fails. The dialog stays open and
// usable, and Failed counts the attempt.
TEST_F(ImportDialog, WithoutCategoriesNoWarningAndAFailureKeepsTheDialogOpen)
{
    {
        TSQLiteDatabase Odd(Other.toStdString());
        Odd.Exec("CREATE TABLE Something(x)");
    }
    // With the categories box unchecked, the first prompt is the picker (Prompts[0]) and the
    // second is the error (Prompts[1]).
    Form->cbImportCats->setChecked(false);
    Prompter.FileAnswers = {Other};
    Form->bImport->click();
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(Prompter.Prompts[0].Kind, "open");
    EXPECT_TRUE(Prompter.Prompts[1].Text.startsWith("There was an error while attempting to import database!"));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->GroupBox1->isEnabled());
    EXPECT_TRUE(Form->bCancel->isEnabled());
    EXPECT_EQ(Imported, 0);
    EXPECT_EQ(Failed, 1);

    // A cancelled picker does nothing.
    Form->bImport->click();
    // No file answer is left, so the picker comes back as cancelled: one more picker prompt and no
    // new message.
    EXPECT_EQ(Prompter.Count("open"), 2);
    EXPECT_EQ(Prompter.Count("message"), 1);
}

} // namespace

// Tags 8 and 9 are each other's parent, a loop that no path from the top reaches. The report names
// the one made top-level, and the progress list mentions the other.
TEST_F(ImportDialog, CategoriesTheTreeCouldNeverShowAreNamedInTheReport)
{
    MakeXnViewCatalogue(Other, CatalogueFolder(Path("pics")));
    {
        TSQLiteDatabase Db(Other.toStdString());
        Db.Exec("INSERT INTO Tags VALUES(8, 'Loop A', 9)");
        Db.Exec("INSERT INTO Tags VALUES(9, 'Loop B', 8)");
    }
    // No category was added in this test, so no warning comes first and one OK covers the report.
    Prompter.MessageAnswers = {TMsgResult::OK};
    Prompter.FileAnswers = {Other};
    Form->bImport->click();
    const QString Done = Prompter.Prompts.back().Text;
    EXPECT_TRUE(Done.startsWith("Database import finished.")) << Done.toStdString();
    EXPECT_TRUE(Done.contains("could never show")) << Done.toStdString();
    EXPECT_TRUE(Done.contains("category \"Loop A\" (ID 8) is now a top-level category.")) << Done.toStdString();
    EXPECT_TRUE(Form->Memo1->toPlainText().contains("Loop B")) << "told in the progress list too";
}

// The report counts the files it left alone in the right number: "1 file was", "2 files were".
TEST_F(ImportDialog, TheFilesLeftAloneAreCountedInTheRightNumber)
{
    for (const char* Name : {"a.jpg", "b.jpg"})
        SaveNew(QStringLiteral("pics/") + QLatin1String(Name));
    // Categories are off, so each run asks only the picker and the report.
    Form->cbImportCats->setChecked(false);
    const struct {
        int Changed; // how many of the other catalogue's files differ in size from ours
        const char* Says;
    } Cases[] = {
        {1, "\n\n1 file was left as it is because its size differs between the two catalogues (the file changed "
            "since one of them saw it):\n"},
        {2, "\n\n2 files were left as they are because their size differs between the two catalogues (the files "
            "changed since one of them saw them):\n"},
    };
    // Each case writes its own numbered file, so a catalogue from the case before is never reused.
    int Run = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Changed);
        const QString File = Path(QStringLiteral("XnView%1.db").arg(++Run));
        {
            TSQLiteDatabase X(File.toStdString());
            X.Exec("CREATE TABLE Folders(FolderID INTEGER PRIMARY KEY, Pathname TEXT)");
            X.Exec("CREATE TABLE Images(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Filename TEXT, Size INTEGER, "
                   "Rating INTEGER, Color INTEGER)");
            X.Exec("CREATE TABLE Tags(TagID INTEGER PRIMARY KEY, Label TEXT, ParentID INTEGER)");
            X.Exec("CREATE TABLE TagsTree(ImageID INTEGER, TagID INTEGER)");
            X.Prepare("INSERT INTO Folders VALUES(10, ?)").BindAll(CatalogueFolder(Path("pics")).toStdString()).Execute();
            X.Exec("INSERT INTO Images VALUES(1, 10, 'a.jpg', 999, 3, 0)");
            // b.jpg at 200 is taken to match its saved file, while 999 and 998 differ. Case 1 thus
            // has one changed file (a.jpg) and case 2 has two.
            X.Exec(C.Changed == 2 ? "INSERT INTO Images VALUES(2, 10, 'b.jpg', 998, 3, 0)"
                                  : "INSERT INTO Images VALUES(2, 10, 'b.jpg', 200, 3, 0)");
        }
        // A successful import closes the dialog, so it is shown again before the next case;
        // showing also empties the progress list.
        Form->show();
        Prompter.MessageAnswers = {TMsgResult::OK};
        Prompter.FileAnswers = {File};
        Form->bImport->click();
        ASSERT_FALSE(Prompter.Prompts.empty());
        const QString Done = Prompter.Prompts.back().Text;
        EXPECT_TRUE(Done.startsWith(QStringLiteral("Database import finished.") + QLatin1String(C.Says)))
            << Done.toStdString();
    }
}
