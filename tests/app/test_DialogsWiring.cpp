// The assembled program with its bookmarks, external programs, settings dialog, XnViewMP import
// and reverse image search: the menus built from the list files, the actions working through the
// forms the program creates, and the list files written back at the close.
#include "AssembledProgram.h"
#include "Form.HTTP.h"
#include "Form.Import.h"
#include "Form.Settings.h"
#include "Forms.h"
#include "IKeyboard.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TIniFile.h"
#include "SQLite3Wrap.h"
#include "vdBookmarks.h"
#include "vdDatabase.h"
#include "vdExtPrograms.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Lists a menu's items as their texts, with "-" for each separator, so a whole menu can be
// compared against one list.
QStringList Texts(const QMenu* M)
{
    QStringList Out;
    for (const QAction* A : M->actions())
        Out << (A->isSeparator() ? QStringLiteral("-") : A->text());
    return Out;
}

// Each test starts from two catalogued folders of three JPEGs each, one bookmark list file, one
// external program list file and the fake desktop, whose Calls record what the program asks the
// desktop to start, open or show.
class DialogsWiring : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        for (const char* Sub : {"pics", "other"})
            WritePictures(Sub, 3, "jpg", {200, 150});
        // The first section has no Name, so its menu item shows the section name "Other pictures";
        // the second shows its Name "Holiday" and points to a folder that does not exist.
        WriteFile("data/Bookmarks.ini", "[Other pictures]\nPath=" + Catalogued("other").toUtf8() +
                                            "\nShortcut=Ctrl+Shift+1\n[Photos]\nName=Holiday\nPath=/nowhere/\n");
        WriteFile("data/Programs.ini", "[Viewer]\nPath=/usr/bin/viewer\nParams=--open \"<file>\" --twice=<file>\n");
        UseFakeDesktop();
    }
    // Tmp/Rel as the catalogue writes a folder.
    QString Catalogued(const char* Rel) const { return CatalogueFolder(Tmp.filePath(Rel)); }

    // Succeeds only once the scan of "pics" has found its three images and the view shows them
    // under the folder as the catalogue writes it.
    bool Start()
    {
        return AssembledProgram::Start(Tmp.filePath("pics"), 3) && WaitForView(3, Catalogued("pics"));
    }
    QMenu* Menu(const char* Name) { return Main().Menu(QLatin1String(Name)); }
    // Returns the first action whose text matches exactly, or nullptr when none does.
    QAction* ItemOf(const char* MenuName, const QString& Text)
    {
        for (QAction* A : Menu(MenuName)->actions())
            if (A->text() == Text)
                return A;
        return nullptr;
    }

    TFakeKeyboard Keyboard;
    // Routes the program's queries for held modifier keys to Keyboard, so setting Keyboard.Held
    // acts as holding Shift during a trigger.
    TScopedSeams KeyboardSeam{nullptr, nullptr, &Keyboard};
};

} // namespace

TEST_F(DialogsWiring, ListMenusWorkAndTheFilesAreWrittenAtTheClose)
{
    ASSERT_TRUE(Start());
    // The bookmarks come first, then a separator and the two bookmark commands.
    EXPECT_EQ(Texts(Menu("tbBookmarks")),
              QStringList({"Other pictures", "Holiday", "-", "Add current folder", "Edit bookmarks"}));
    EXPECT_EQ(Texts(Menu("tbQuickCopy")), QStringList({"Browse...", "-", "Other pictures", "Holiday"}));
    EXPECT_EQ(Texts(Menu("tbQuickMove")), QStringList({"Browse...", "-", "Other pictures", "Holiday"}));
    // Two separators frame the list of programs between the default program and the manager.
    EXPECT_EQ(Texts(Menu("tbExtPrograms")), QStringList({"Default program", "-", "Viewer", "-", "Manage programs"}));
    EXPECT_EQ(ItemOf("tbBookmarks", "Other pictures")->shortcut().toString(QKeySequence::PortableText), "Ctrl+Shift+1");
    // The tooltip is the bookmark's path, spelled as the catalogue writes a folder.
    EXPECT_EQ(ItemOf("tbBookmarks", "Other pictures")->toolTip(), Catalogued("other"));

    // A program gets the focused file per argument, however many blanks its path has.
    Core().Selection().SelectIndex(1, true, false);
    ASSERT_NE(Core().Selection().Focused(), nullptr);
    const QString File = Core().Selection().Focused()->FileName;
    ItemOf("tbExtPrograms", "Viewer")->trigger();
    ASSERT_EQ(Desktop.Calls.size(), 1);
    EXPECT_EQ(Desktop.Calls[0], "start /usr/bin/viewer [--open] [" + File + "] [--twice=" + File + "]");
    Main().findChild<QAction*>("tbOpenWithExtDefault")->trigger();
    EXPECT_EQ(Desktop.Calls.last(), "open " + File);
    // A start that fails is reported.
    Desktop.Fail = true;
    ItemOf("tbExtPrograms", "Viewer")->trigger();
    // The failed start is reported in the one message so far, captioned "Open With".
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Open With");
    Desktop.Fail = false;

    // Add the current folder, then a plain click browses, a Shift click deletes without asking.
    Main().findChild<QAction*>("tbAddBookmark")->trigger();
    // The new bookmark takes its path as its name and joins the list before the separator.
    EXPECT_EQ(Texts(Menu("tbBookmarks")).mid(0, 3), QStringList({"Other pictures", "Holiday", Catalogued("pics")}));
    ItemOf("tbBookmarks", "Other pictures")->trigger();
    ASSERT_TRUE(WaitForView(3, Catalogued("other")));
    // Shift is held only for this trigger and released before any later event, so only the
    // deletion sees it.
    Keyboard.Held = Qt::ShiftModifier;
    ItemOf("tbBookmarks", "Holiday")->trigger();
    Keyboard.Held = Qt::NoModifier;
    QCoreApplication::processEvents();
    // Holiday is also gone from the quick copy menu, and the folder just added appears there too.
    EXPECT_EQ(Texts(Menu("tbQuickCopy")), QStringList({"Browse...", "-", "Other pictures", Catalogued("pics")}));
    EXPECT_EQ(Prompter.Count("message"), 1) << "deleting a bookmark asks nothing";

    // The manager runs through the window's modal hook; its edits show in the menus afterwards.
    Main().Hooks.RunModal = [](QDialog& D) {
        // The hook stands in for the dialog's own loop: it edits the title while the dialog exists
        // and returns Accepted, which applies the edit to the first bookmark.
        auto* Title = D.findChild<QLineEdit*>("eTitle");
        EXPECT_NE(Title, nullptr);
        if (Title)
            Title->setText("Renamed");
        return int(QDialog::Accepted);
    };
    Main().findChild<QAction*>("tbBookmarkEditor")->trigger();
    EXPECT_EQ(Texts(Menu("tbBookmarks")).first(), "Renamed");
    // Cleared so later dialogs in this test do not reach this lambda.
    Main().Hooks.RunModal = nullptr;

    // Quick copy into a bookmarked folder.
    Core().Selection().SelectIndex(0, true, false);
    const QString Name = Core().Selection().Focused()->Name;
    ItemOf("tbQuickCopy", "Renamed")->trigger();
    // The catalogued folder ends in a separator, so appending the bare file name gives the copy's
    // full path.
    EXPECT_TRUE(QFile::exists(Catalogued("other") + Name));

    // The close writes both list files, and reading them back shows the session's changes: Holiday
    // deleted, "pics" added, the first bookmark renamed, and the program's Params kept as written,
    // quotes included.
    Main().close();
    TBookmarks Saved;
    Saved.LoadFromFile(Tmp.filePath("data/Bookmarks.ini"));
    ASSERT_EQ(Saved.Count(), 2);
    EXPECT_EQ(Saved.At(0)->Name, "Renamed");
    EXPECT_EQ(Saved.At(1)->Path, Catalogued("pics"));
    TExtPrograms Programs;
    Programs.LoadFromFile(Tmp.filePath("data/Programs.ini"));
    ASSERT_EQ(Programs.Count(), 1);
    EXPECT_EQ(Programs.At(0)->Params, "--open \"<file>\" --twice=<file>");
}

TEST_F(DialogsWiring, SettingsImportThumbnailsAndReverseSearchFromTheWindow)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Main().findChild<QAction*>("actSettings")->isEnabled());
    // The reverse search sends the focused image: it waits for one.
    Core().Selection().SelectNone();
    ASSERT_FALSE(Main().findChild<QAction*>("actReverseImageSearch")->isEnabled());
    Core().Selection().SelectIndex(0, true, false);
    ASSERT_TRUE(Main().findChild<QAction*>("actReverseImageSearch")->isEnabled());
    ASSERT_TRUE(Main().findChild<QAction*>("actSaveThumbnails")->isEnabled());
    ASSERT_TRUE(Main().findChild<QAction*>("XnViewMPDatabase1")->isEnabled());

    // Settings: the program's dialog over the core; OK applies at once.
    Main().Hooks.RunModal = [](QDialog& D) {
        auto* S = dynamic_cast<TFSettings*>(&D);
        EXPECT_NE(S, nullptr);
        // A dialog of another type is rejected, so the checks on the settings below fail instead
        // of crashing.
        if (!S)
            return int(QDialog::Rejected);
        EXPECT_GE(S->lbDBFolders->count(), 1) << "the catalogue's folders are listed";
        S->seThumbsizeX->setValue(200);
        S->cbTabletEnlarge->setChecked(true);
        S->bOK->click();
        // Returns what the OK click left as the dialog's result, as the window's modal call would.
        return S->result();
    };
    Main().findChild<QAction*>("actSettings")->trigger();
    EXPECT_EQ(Core().Thumbnail.Width, 200);
    EXPECT_TRUE(Core().Tablet.Enlarge);

    // Saving thumbnails stores what the view made and reports nothing.
    Main().findChild<QAction*>("actSaveThumbnails")->trigger();
    EXPECT_EQ(Prompter.Count("message"), 0);

    // The import: a file picked, the ratings taken over, the view read again.
    const QString Other = Tmp.filePath("XnView.db");
    {
        // A minimal database in the XnView tables' shape, holding one image row for img0.jpg with
        // rating 5; it goes out of scope, and is released, before the import opens the file.
        TSQLiteDatabase X(Other.toStdString());
        X.Exec("CREATE TABLE Folders(FolderID INTEGER PRIMARY KEY, Pathname TEXT)");
        X.Exec("CREATE TABLE Images(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Filename TEXT, Size INTEGER, "
               "Rating INTEGER, Color INTEGER)");
        X.Exec("CREATE TABLE Tags(TagID INTEGER PRIMARY KEY, Label TEXT, ParentID INTEGER)");
        X.Exec("CREATE TABLE TagsTree(ImageID INTEGER, TagID INTEGER)");
        X.Prepare("INSERT INTO Folders VALUES(1, ?)").BindAll(Catalogued("pics").toStdString()).Execute();
        // The row carries the real file's size so it describes the file on disk.
        const int64_t Size = QFileInfo(Tmp.filePath("pics/img0.jpg")).size();
        X.Prepare("INSERT INTO Images VALUES(1, 1, 'img0.jpg', ?, 5, 3)").BindAll(Size).Execute();
    }
    // The file picker answers with the database just made, and the one message box is answered OK.
    Prompter.FileAnswers = {Other};
    Prompter.MessageAnswers = {TMsgResult::OK};
    Main().Hooks.RunModal = [](QDialog& D) {
        auto* I = dynamic_cast<TFImportXnView*>(&D);
        EXPECT_NE(I, nullptr);
        if (!I)
            return int(QDialog::Rejected);
        I->bImport->click();
        return I->result();
    };
    Main().findChild<QAction*>("XnViewMPDatabase1")->trigger();
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_TRUE(Prompter.Prompts.back().Text.startsWith("Database import finished."));
    ASSERT_TRUE(WaitForView(3, Catalogued("pics")));
    // The rating stored for img0.jpg after the import is the 5 from the other database.
    const int ID = Core().Db->GetImageID(Catalogued("pics") + "img0.jpg").Value();
    ASSERT_GT(ID, 0);
    EXPECT_EQ(Core().Db->LoadImageItemByID(ID, false).Value()->Rating, 5);
    Main().Hooks.RunModal = nullptr;

    // The reverse search posts to the configured service; a loopback server answers.
    QTcpServer Server;
    // Port 0 lets the system pick a free port; serverPort() gives the one chosen.
    ASSERT_TRUE(Server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&Server, &QTcpServer::newConnection, [&] {
        QTcpSocket* S = Server.nextPendingConnection();
        // For each request: read it all, answer with a redirect whose body links to the result
        // page, then close the connection.
        QObject::connect(S, &QTcpSocket::readyRead, S, [S] {
            S->readAll();
            const QByteArray Body = "<a href=\"http://results.example/x\">here</a>";
            S->write("HTTP/1.1 302 Found\r\nContent-Length: " + QByteArray::number(Body.size()) +
                     "\r\nConnection: close\r\n\r\n" + Body);
            S->disconnectFromHost();
        });
    });
    // Points the HTTP form at the loopback server instead of the configured service.
    Forms.FHTTP->ServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(Server.serverPort());
    Core().Selection().SelectIndex(0, true, false);
    Main().findChild<QAction*>("actReverseImageSearch")->trigger();
    // The link in the answer's body reaches the desktop as a URL to open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Desktop.Calls.contains("url http://results.example/x"); }, 10000));
    // The HTTP form hides once the search is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Forms.FHTTP->isVisible(); }, 5000));
}
