// The settings dialog: every binding applied to the settings, and the catalogue maintenance on a
// real catalogue with a missing folder and orphaned entries (offscreen, never modal).
#include "CatalogueTestHost.h"
#include "ColorButton.h"
#include "Form.Settings.h"
#include "vdMaintenance.h"
#include "Seams.h"
#include "TFakePrompter.h"
#include "TestApp.h"
#include "CatalogueTestAccess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <map>

namespace {

// Every setting by "Section.Key" with its value, read through the settings file's own bindings.
std::map<QString, int64_t> Snapshot(TCoreSettings& S)
{
    TConfiguration C;
    S.RegisterSettings(C);
    std::map<QString, int64_t> Out;
    for (const auto& I : C.Items) {
        int64_t V = 0;
        switch (I->Kind) {
        case TConfigKind::Boolean:
            V = *static_cast<bool*>(I->Value);
            break;
        case TConfigKind::Byte:
            V = *static_cast<uint8_t*>(I->Value);
            break;
        case TConfigKind::Integer:
            V = *static_cast<int32_t*>(I->Value);
            break;
        case TConfigKind::Color:
            V = *static_cast<TColor32*>(I->Value);
            break;
        }
        Out[I->Section + u'.' + I->Key] = V;
    }
    return Out;
}

struct SettingsDialog : ::testing::Test {
    TFakePrompter Prompter;
    std::unique_ptr<TScopedSeams> Seams;
    TCoreSettings Core;
    int Applied = 0;
    std::unique_ptr<TFSettings> Form;

    void SetUp() override
    {
        TestApp();
        Seams = std::make_unique<TScopedSeams>(&Prompter, nullptr);
        TSettingsHost Host;
        Host.Read = [this] { return Core; };
        Host.Apply = [this](const TCoreSettings& S) {
            Core = S;
            ++Applied;
        };
        Form = std::make_unique<TFSettings>(std::move(Host));
        Form->FormShow();
    }
};

TEST_F(SettingsDialog, PagesAndTwentyOneBindings)
{
    QStringList Pages;
    for (int I = 0; I < Form->lbPages->count(); ++I)
        Pages << Form->lbPages->item(I)->text();
    EXPECT_EQ(Pages, QStringList({"General", "Browsing", "Scaling", "Thumbnail", "Database", "Advanced"}));
    Form->lbPages->setCurrentRow(4);
    EXPECT_EQ(Form->Pages->currentWidget()->objectName(), "tsDatabase");
    EXPECT_EQ(Form->Bindings().size(), 21u);
    EXPECT_EQ(Form->windowTitle(), "Vireldo Settings");
    // The controls show the settings.
    EXPECT_EQ(Form->seThumbsizeX->value(), 160);
    EXPECT_EQ(Form->seScaleDownPercentage->value(), 85);
    EXPECT_TRUE(Form->cbScaleDownPercentage->isChecked());
    EXPECT_EQ(Form->cmbScaleDownQuality->currentIndex(), 3);
    EXPECT_EQ(Form->colBackground->Color(), QColor(0xB6, 0xB2, 0xAA));
}

TEST_F(SettingsDialog, ApplyChangesExactlyTheSettingOfEachControl)
{
    struct Case {
        const char* Control;
        int Value; // checked state, item index or value
        const char* Setting;
    };
    const Case Cases[] = {
        {"cbWrapAround", 0, "Viewer.Wraparound"},
        {"cmbStartupOpen", 1, "Viewer.StartupViewType"},
        {"cbTabletGestures", 1, "Tablet.Gestures"},
        {"cbTabletEnlarge", 1, "Tablet.Enlarge"},
        {"cbTabletAutoRotate", 1, "Tablet.AutoRotate"},
        {"cbTabletRotateRight", 1, "Tablet.RotateRight"},
        {"cbTabletRotateDisable", 1, "Tablet.DisableScreenRotation"},
        {"seCacheFullscreen", 512, "System.MemCache.Fullscreen"},
        {"seMaxScanThreads", 7, "System.MaxScanThreads"},
        {"cbAccelEnable", 0, "Acceleration.Enabled"},
        {"cmbAccelDownscale", 0, "Acceleration.Quality.Downscale"},
        {"cmbAccelUpscale", 0, "Acceleration.Quality.Upscale"},
        {"cmbAccelDoubling", 1, "Acceleration.Quality.Doubling"},
        {"cbScaleUpAll", 1, "Scaling.Up.Enabled"},
        {"cbScaleUpDbl", 0, "Scaling.Doubling.Enabled"},
        {"seScaleUpDblMaxScale", 9, "Scaling.Doubling.MaxScale"},
        {"seScaleUpDblMaxScaleAnim", 4, "Scaling.Doubling.MaxScaleAnim"},
        {"seScaleDownPercentage", 50, "Scaling.Down.MinPercentage"},
        {"seThumbsizeX", 222, "Thumbnail.Width"},
        {"seThumbsizeY", 199, "Thumbnail.Height"},
        {"cbThumbnailSharpen", 1, "Thumbnail.Sharpen"},
        {"cmbPreviewQuality", 4, "Scaling.Preview.Resampler"},
        {"cmbScaleUpAllQuality", 0, "Scaling.Up.Resampler"},
        {"cmbScaleUpDblQuality", 2, "Scaling.Doubling.Resampler"},
        {"cmbScaleDownQuality", 1, "Scaling.Down.Resampler"},
        {"cmbThumbnailScaling", 4, "Thumbnail.Resampler"},
        {"cmbThumbnailCaption", 1, "Thumbnail.CaptionStyle"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Control);
        QWidget* W = Form->findChild<QWidget*>(C.Control);
        ASSERT_NE(W, nullptr);
        const auto Before = Snapshot(Core);
        ASSERT_NE(Before.at(C.Setting), C.Value) << "the case must change something";
        if (auto* B = qobject_cast<QCheckBox*>(W))
            B->setChecked(C.Value != 0);
        else if (auto* Cmb = qobject_cast<QComboBox*>(W))
            Cmb->setCurrentIndex(C.Value);
        else if (auto* S = qobject_cast<QSpinBox*>(W))
            S->setValue(C.Value);
        Form->bApply->click();
        auto Expected = Before;
        Expected[C.Setting] = C.Value;
        EXPECT_EQ(Snapshot(Core), Expected);
    }
    EXPECT_EQ(Applied, int(std::size(Cases)));

    // The colour picker's colour is stored opaque.
    Form->colBackground->SetColor(QColor(1, 2, 3));
    Form->bApply->click();
    EXPECT_EQ(Core.Viewer.ThumbsBackground, 0xFF010203u);
}

TEST_F(SettingsDialog, ApplyKeepsWhatTheCoreChangedMeanwhileAndCancelKeepsTheControls)
{
    // A setting the dialog does not show, changed by the core after the dialog loaded.
    Core.Viewer.ColorizeGroups = true;
    Core.Viewer.ImageBackground = 0xFF123456;
    Form->seScaleDownPercentage->setValue(50);
    Form->reject(); // Cancel
    EXPECT_EQ(Core.Scaling.Down.MinPercentage, 85);
    Form->FormShow();
    EXPECT_EQ(Form->seScaleDownPercentage->value(), 50) << "later showings keep what the controls held";
    Form->bOK->click();
    EXPECT_EQ(Core.Scaling.Down.MinPercentage, 50);
    EXPECT_TRUE(Core.Viewer.ColorizeGroups);
    EXPECT_EQ(Core.Viewer.ImageBackground, 0xFF123456u);
}

// The maintenance page over a real catalogue.
class Maintenance : public CatalogueFixture {
protected:
    TFakePrompter Prompter;
    std::unique_ptr<TScopedSeams> Seams;
    std::unique_ptr<TFSettings> Form;
    int Cleared = 0, Backups = 0;

    void SetUp() override
    {
        CatalogueFixture::SetUp();
        TestApp();
        Seams = std::make_unique<TScopedSeams>(&Prompter, nullptr);
        TSettingsHost H;
        H.Read = [] { return TCoreSettings(); };
        H.Apply = [](const TCoreSettings&) {};
        H.Maintenance = [this] { return TCatalogueMaintenance(Db.get()); };
        H.ClearView = [this] { ++Cleared; };
        H.Backup = [this] { ++Backups; };
        Form = std::make_unique<TFSettings>(std::move(H));
    }
    QStringList Folders() const
    {
        QStringList Out;
        for (int I = 0; I < Form->lbDBFolders->count(); ++I)
            Out << Form->lbDBFolders->item(I)->text();
        Out.sort();
        return Out;
    }
    QListWidgetItem* Entry(const QString& Rel) const
    {
        const auto Found = Form->lbDBFolders->findItems(CatalogueFolder(Path(Rel)), Qt::MatchExactly);
        return Found.isEmpty() ? nullptr : Found.first();
    }
};

TEST_F(Maintenance, OrphansMissingFoldersRelocationAndDeletion)
{
    auto keep = SaveNew("a/keep.jpg");
    auto lost = SaveNew("a/lost.jpg");
    auto inGone = SaveNew("gone/x.jpg");
    auto other = SaveNew("b/y.jpg");
    QFile::remove(lost->FileName);
    QDir(Path("gone")).removeRecursively();
    Form->FormShow();
    EXPECT_EQ(Folders(),
              QStringList({CatalogueFolder(Path("a")), CatalogueFolder(Path("b")), CatalogueFolder(Path("gone"))}));
    EXPECT_EQ(Entry("gone")->foreground().color(), QColor(0xFF, 0, 0)) << "a missing folder is drawn in red";
    EXPECT_NE(Entry("a")->foreground().color(), QColor(0xFF, 0, 0));
    EXPECT_EQ(Form->SelectedFolderID(), -1);

    // Orphaned files, nothing selected: every folder is examined; the one that is gone is not.
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Form->Files1Click();
    EXPECT_TRUE(Prompter.Prompts[0].Text.startsWith("1 catalogued file no longer exists.\nRemove it from"))
        << Prompter.Prompts[0].Text.toStdString();
    EXPECT_EQ(Prompter.Prompts.back().Text, "1 orphaned files removed from database.");
    EXPECT_FALSE(Db->LoadImageItemByID(lost->ImageID, false).Value());
    EXPECT_TRUE(Db->LoadImageItemByID(keep->ImageID, false).Value());
    EXPECT_TRUE(Db->LoadImageItemByID(inGone->ImageID, false).Value());
    EXPECT_EQ(Cleared, 1);
    Form->Files1Click();
    EXPECT_EQ(Prompter.Prompts.back().Text, "No orphaned files found.");

    // Orphaned folders, once the user said Yes.
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Form->Folders1Click();
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Delete Orphaned Folders");
    EXPECT_EQ(Folders(), QStringList({CatalogueFolder(Path("a")), CatalogueFolder(Path("b"))}));
    EXPECT_FALSE(Db->LoadImageItemByID(inGone->ImageID, false).Value());

    // Relocation onto a catalogued folder is refused with a message; onto a new one it moves.
    QDir().mkpath(Path("c"));
    Form->lbDBFolders->setCurrentItem(Entry("a"));
    Prompter.FolderAnswers = {Path("b"), Path("c")};
    const size_t Before = Prompter.Prompts.size();
    Form->bFolderRelocateClick();
    ASSERT_EQ(Prompter.Prompts.size(), Before + 2);
    EXPECT_EQ(Prompter.Prompts[Before].Kind, "folder");
    EXPECT_EQ(Prompter.Prompts[Before].Caption, "Select location for \n" + CatalogueFolder(Path("a")) + ":");
    EXPECT_EQ(Prompter.Prompts[Before + 1].Kind, "message");
    EXPECT_TRUE(Prompter.Prompts[Before + 1].Text.contains("already in the catalogue"));
    EXPECT_EQ(Db->GetFolderPath(keep->FolderID).Value(), CatalogueFolder(Path("a")));
    Form->lbDBFolders->setCurrentItem(Entry("a"));
    Form->bFolderRelocateClick();
    EXPECT_EQ(Db->GetFolderPath(keep->FolderID).Value(), CatalogueFolder(Path("c")));
    EXPECT_EQ(Folders(), QStringList({CatalogueFolder(Path("b")), CatalogueFolder(Path("c"))}));
    // A folder that does not exist changes nothing.
    Form->lbDBFolders->setCurrentItem(Entry("c"));
    Prompter.FolderAnswers = {Path("nowhere")};
    Form->bFolderRelocateClick();
    EXPECT_EQ(Db->GetFolderPath(keep->FolderID).Value(), CatalogueFolder(Path("c")));

    Form->bDBOptimizeClick();
    Form->bDBBackup->click();
    EXPECT_EQ(Backups, 1);

    // Delete All: Cancel and No delete nothing, Yes everything.
    Prompter.MessageAnswers = {TMsgResult::Cancel, TMsgResult::No, TMsgResult::Yes};
    Form->bFolderDelAllClick();
    Form->bFolderDelAllClick();
    EXPECT_EQ(Folders().size(), 2);
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Empty Database");
    Form->bFolderDelAllClick();
    EXPECT_TRUE(Folders().isEmpty());
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 0);
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas"), 0);
    Form->FormClose();
    EXPECT_EQ(Form->lbDBFolders->count(), 0);
}

TEST_F(Maintenance, DeleteSelectedAndTheUsersPick)
{
    auto a1 = SaveNew("a/1.jpg");
    auto a2 = SaveNew("a/2.jpg");
    auto b1 = SaveNew("b/1.jpg");
    QFile::remove(a1->FileName);
    QFile::remove(a2->FileName);
    TSettingsHost H;
    H.Maintenance = [this] { return TCatalogueMaintenance(Db.get()); };
    std::vector<size_t> Offered;
    H.SelectItems = [&](const std::vector<const TImageItem*>& C) {
        Offered.push_back(C.size());
        return std::vector<const TImageItem*>{C.front()};
    };
    TFSettings F(std::move(H));
    F.FormShow();
    // With a selection, only the selected folders are examined; only the picked entry goes.
    F.lbDBFolders->findItems(CatalogueFolder(Path("a")), Qt::MatchExactly).first()->setSelected(true);
    F.Files1Click();
    EXPECT_EQ(Offered, std::vector<size_t>{2});
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 2);
    // "Delete" asks first: Enter (No) keeps the selected folders, Yes removes them.
    F.lbDBFolders->findItems(CatalogueFolder(Path("b")), Qt::MatchExactly).first()->setSelected(true);
    const int Listed = F.lbDBFolders->count();
    F.bFolderDelOrphaned->click();
    ASSERT_FALSE(Prompter.Prompts.empty());
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Delete Folders");
    EXPECT_EQ(Prompter.Prompts.back().Default, TMsgResult::No);
    EXPECT_EQ(F.lbDBFolders->count(), Listed);
    EXPECT_TRUE(Db->LoadImageItemByID(b1->ImageID, false).Value());
    Prompter.MessageAnswers = {TMsgResult::Yes};
    F.bFolderDelOrphaned->click();
    EXPECT_EQ(F.lbDBFolders->count(), 1);
    EXPECT_FALSE(Db->LoadImageItemByID(b1->ImageID, false).Value());
}

// "Delete Orphaned Folders" counts a folder on a disk that is not plugged in as gone, so it drops
// nothing the user did not pick: the pick (or the question without a pick list) comes first, and
// its default keeps every folder.
TEST_F(Maintenance, OrphanedFoldersGoOnlyWhenPicked)
{
    auto kept = SaveNew("here/1.jpg");
    auto gone1 = SaveNew("gone1/1.jpg");
    auto gone2 = SaveNew("gone2/1.jpg");
    auto back = SaveNew("back/1.jpg");
    for (const char* Rel : {"gone1", "gone2", "back"})
        QDir(Path(Rel)).removeRecursively();
    Form->FormShow();
    // A disk plugged in again while the dialog is open: its folder is there again by the click.
    QDir().mkpath(Path("back"));
    auto Stored = [&](const std::unique_ptr<TImageItem>& I) { return bool(Db->LoadImageItemByID(I->ImageID, false).Value()); };

    // Without a pick list: one question, whose default (Enter) is No, and No keeps all.
    Form->Folders1Click();
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Delete Orphaned Folders");
    EXPECT_EQ(Prompter.Prompts.back().Default, TMsgResult::No);
    EXPECT_TRUE(Prompter.Prompts.back().Text.startsWith("2 catalogued folders no longer exist"))
        << Prompter.Prompts.back().Text.toStdString();
    for (const auto* I : {&kept, &gone1, &gone2, &back})
        EXPECT_TRUE(Stored(*I));
    EXPECT_EQ(Form->lbDBFolders->count(), 4);
    EXPECT_EQ(Cleared, 0) << "the view is left alone when nothing went";

    // With the pick list (the check list in the program).
    {
        TSettingsHost H;
        H.Maintenance = [this] { return TCatalogueMaintenance(Db.get()); };
        H.ClearView = [this] { ++Cleared; };
        std::vector<QStringList> Offered;
        std::vector<bool> Answer;
        H.SelectFolders = [&](const QStringList& Folders) {
            Offered.push_back(Folders);
            return Answer;
        };
        TFSettings F(std::move(H));
        F.FormShow();
        const QStringList Gone{CatalogueFolder(Path("gone1")), CatalogueFolder(Path("gone2"))};

        // The pick list gets exactly the folders that are gone; nothing picked, nothing goes.
        Answer = {false, false};
        F.Folders1Click();
        ASSERT_EQ(Offered.size(), 1u);
        EXPECT_EQ(Offered[0], Gone);
        EXPECT_TRUE(Stored(gone1));
        EXPECT_TRUE(Stored(gone2));
        EXPECT_EQ(Cleared, 0);

        // Only the picked folder goes, with its images.
        Answer = {false, true};
        F.Folders1Click();
        EXPECT_TRUE(Stored(gone1));
        EXPECT_FALSE(Stored(gone2));
        EXPECT_TRUE(Stored(kept));
        EXPECT_TRUE(Stored(back));
        EXPECT_EQ(Cleared, 1);
        EXPECT_EQ(F.lbDBFolders->count(), 3);
    }

    // One gone folder: the question speaks of one; Yes drops it.
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Form->Folders1Click();
    EXPECT_TRUE(Prompter.Prompts.back().Text.startsWith("1 catalogued folder no longer exists"))
        << Prompter.Prompts.back().Text.toStdString();
    EXPECT_FALSE(Stored(gone1));
    EXPECT_TRUE(Stored(kept));

    // Nothing gone: it says so and drops nothing.
    Form->Folders1Click();
    EXPECT_EQ(Prompter.Prompts.back().Text, "No orphaned folders found.");
    EXPECT_TRUE(Stored(kept));
    EXPECT_TRUE(Stored(back));
}

// A catalogue that refuses a maintenance command: its own message is shown, nothing is lost, and
// the rest of the list is left alone.
TEST_F(Maintenance, ACatalogueThatRefusesShowsItsOwnMessage)
{
    auto a = SaveNew("a/1.jpg");
    auto b = SaveNew("b/1.jpg");
    MainDB(*Db).Exec("CREATE TRIGGER no_delete BEFORE DELETE ON Images BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    Form->FormShow();
    ASSERT_EQ(Form->lbDBFolders->count(), 2);
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Form->bFolderDelAllClick();
    ASSERT_GE(Prompter.Prompts.size(), 2u);
    EXPECT_EQ(Prompter.Prompts.back().Text, "The catalogue could not be changed.\n\nSQLite3 error: disk says no");
    EXPECT_EQ(Prompter.Count("message"), 2) << "the first refusal ends the command";
    EXPECT_EQ(Form->lbDBFolders->count(), 2);
    EXPECT_TRUE(Db->LoadImageItemByID(a->ImageID, false).Value());
    EXPECT_TRUE(Db->LoadImageItemByID(b->ImageID, false).Value());

    // Without a catalogue the commands do nothing and say nothing.
    TFSettings None(TSettingsHost{});
    None.FormShow();
    None.bDBOptimizeClick();
    None.Files1Click();
    EXPECT_EQ(None.lbDBFolders->count(), 0);
    EXPECT_EQ(Prompter.Count("message"), 2);
}

} // namespace
