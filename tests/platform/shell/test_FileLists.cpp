// The file and folder dialogs the prompter shows list a folder, complete a typed path and paint
// every column without opening a file: a FIFO no one writes to and a file whose name says nothing
// of its kind stay unopened, and /proc, /dev and /sys list and close (a read of /proc/kmsg, where
// Qt's own icon provider reads, never returns).
#include "TestApplication.h"
#include "FolderIconProvider.h"
#include "FolderOfTraps.h"
#include "TQtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TKindCase {
    const char* Name;
    TFileDialogKind Kind;
};

constexpr TKindCase kKinds[] = {
    {"folder", TFileDialogKind::Folder},
    {"open", TFileDialogKind::Open},
    {"save", TFileDialogKind::Save},
};

// Shows Dialog on Folder, types Folder + "/" for the completer, waits until the dialog's model
// has listed Folder (within a generous cap), and asks every row for what the views show, sorted by
// each column; false when the listing never came.
bool ListAndPaint(QFileDialog& Dialog, const QString& Folder)
{
    auto* Model = Dialog.findChild<QFileSystemModel*>();
    if (!Model)
        return false;
    bool Loaded = false;
    QObject::connect(Model, &QFileSystemModel::directoryLoaded, &Dialog,
                     [&](const QString& Path) { Loaded = Loaded || QDir::cleanPath(Path) == QDir::cleanPath(Folder); });
    Dialog.setViewMode(QFileDialog::Detail);
    Dialog.setDirectory(Folder);
    Dialog.show();
    if (auto* Edit = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QTest::keyClicks(Edit, Folder + QLatin1Char('/'));
    if (!QTest::qWaitFor([&] { return Loaded; }, 60000))
        return false;
    const QModelIndex Parent = Model->index(Folder);
    for (int Column = 0; Column < Model->columnCount(Parent); ++Column) {
        Model->sort(Column);
        for (int Row = 0; Row < Model->rowCount(Parent); ++Row)
            for (int Role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ToolTipRole)})
                (void)Model->data(Model->index(Row, Column, Parent), Role);
    }
    (void)Dialog.grab();
    QCoreApplication::processEvents();
    return true;
}

} // namespace

TEST(FileLists, TheProvidersKindsComeFromTheNameAndTheFileType)
{
    TestApp();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    TFolderOfTraps Traps(Tmp.path());
    QFile Jpeg(Traps.Path() + QStringLiteral("/photo.jpg"));
    ASSERT_TRUE(Jpeg.open(QIODevice::WriteOnly));
    Jpeg.close();
    (void)Traps.Opened();
    const TFolderIconProvider& P = TFolderIconProvider::Shared();
    EXPECT_EQ(P.type(QFileInfo(Traps.Path())), QStringLiteral("Folder"));
    EXPECT_EQ(P.type(QFileInfo(Traps.Path() + QStringLiteral("/notes"))), QStringLiteral("File"));
    EXPECT_EQ(P.type(QFileInfo(Traps.Path() + QStringLiteral("/photo.jpg"))), QStringLiteral("JPG File"));
    EXPECT_EQ(P.type(QFileInfo(Traps.Path() + QStringLiteral("/pipe"))), QStringLiteral("Special File"));
    EXPECT_FALSE(P.icon(QFileInfo(Traps.Path() + QStringLiteral("/pipe"))).isNull());
    const QStringList Opened = Traps.Opened();
    EXPECT_TRUE(Opened.isEmpty()) << "opened: " << Opened.join(QLatin1Char(' ')).toStdString();
}

TEST(FileLists, TheDialogsOpenNoFileToListOne)
{
    TestApp();
    for (const TKindCase& C : kKinds) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Tmp;
        ASSERT_TRUE(Tmp.isValid());
        TFolderOfTraps Traps(Tmp.path());
        {
            const auto Dialog =
                MakeFileDialog(C.Kind, QStringLiteral("Pick"), Traps.Path(), QStringLiteral("All (*)"), nullptr);
            EXPECT_TRUE(Dialog->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_TRUE(ListAndPaint(*Dialog, Traps.Path()));
        }
        const QStringList Opened = Traps.Opened();
        EXPECT_TRUE(Opened.isEmpty()) << "opened: " << Opened.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(Traps.WatchdogFired());
    }
}

// A save dialog started on a file name opens in its folder with the name ready, as Qt's static
// functions did.
TEST(FileLists, ASaveDialogStartsInTheFilesFolderWithItsName)
{
    TestApp();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    const QString Name = Tmp.path() + QStringLiteral("/picture.jpg");
    const auto Dialog = MakeFileDialog(TFileDialogKind::Save, QStringLiteral("Save"), Name,
                                       QStringLiteral("JPEG (*.jpg);;PNG (*.png)"), nullptr);
    EXPECT_EQ(Dialog->directory().absolutePath(), QDir(Tmp.path()).absolutePath());
    EXPECT_EQ(Dialog->selectedFiles().value(0), Name);
    EXPECT_EQ(Dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(Dialog->nameFilters().size(), 2);
}

// Run in a child by the test below.
TEST(FileLists, ChildListsTheSystemFolders)
{
    if (!InChildCheck())
        GTEST_SKIP() << "run by TheDialogsListTheSystemFoldersAndClose";
    TestApp();
    for (const TKindCase& C : kKinds)
        for (const char* Folder : {"/proc", "/dev", "/sys"}) {
            SCOPED_TRACE(std::string(C.Name) + " " + Folder);
            // Closing the dialog waits for its model's listing thread.
            const auto Dialog = MakeFileDialog(C.Kind, QStringLiteral("Pick"), QString::fromLatin1(Folder),
                                               QStringLiteral("All (*)"), nullptr);
            EXPECT_TRUE(ListAndPaint(*Dialog, QString::fromLatin1(Folder)));
        }
}

TEST(FileLists, TheDialogsListTheSystemFoldersAndClose)
{
    if (InChildCheck())
        GTEST_SKIP();
    ExpectChildPassesWithin("FileLists.ChildListsTheSystemFolders", 240);
}
