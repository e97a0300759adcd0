// The preview pane: the thumbnail first, then the memory cache, a playing GIF or a fitted decode;
// a picture that cannot be read asks whether to drop it, one written over during its decode is
// decoded again instead.
#include "vdFolderWatch.h"
#include "TDirectoryWatch.h"
#include "test_vireldo_fixture.h"

#include "GifPlayback.h"
#include "FittedLoading.h"
#include "vdImageTarget.h"
#include "vdMemoryCache.h"
#include "vdScreen.h"
#include "vdPreviewLoader.h"
#include "CatalogueTestAccess.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <thread>

namespace {

// A control of a fixed client size over a plain bitmap.
struct TTestTarget : IImageTarget {
    TBitmap32 bitmap;
    TPoint client{300, 200};
    int refreshes = 0;
    int invalidates = 0;
    TBitmap32& Bitmap() override { return bitmap; }
    TPoint ClientSize() const override { return client; }
    void Refresh() override { ++refreshes; }
    void Invalidate() override { ++invalidates; }
};

struct TAsked {
    QString caption, text;
    TMsgIcon icon = TMsgIcon::None;
    unsigned buttons = 0;
};

// A GIF of Frames frames of 4 x 3 pixels (each frame one colour), padded by a comment so the
// folder load lists it.
QByteArray AnimatedGif(int Frames)
{
    QByteArray g("GIF89a");
    g += QByteArray::fromHex("0400"
                             "0300"
                             "81"
                             "00"
                             "00"); // 4 x 3, global table of 4 entries
    g += QByteArray::fromHex("ff0000"
                             "0000ff"
                             "00ff00"
                             "ffffff");
    g += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" +
         QByteArray::fromHex("03010000"
                             "00");
    g += QByteArray::fromHex("21fe") + char(120) + QByteArray(120, 'c') + char(0);
    for (int f = 0; f < Frames; ++f) {
        g += QByteArray::fromHex("21f904"
                                 "000a0000"
                                 "00"); // 100 ms, no transparency
        g += QByteArray::fromHex("2c"
                                 "0000"
                                 "0000"
                                 "0400"
                                 "0300"
                                 "00");
        // Twelve pixels of colour index f % 2 with 3-bit codes, a clear code between runs.
        g += char(2);
        const int c = f % 2;
        std::vector<int> codes{4};
        for (int i = 0; i < 12; ++i) {
            codes.push_back(c);
            if (i % 2 == 1 && i < 11)
                codes.push_back(4); // a clear keeps the code width at 3 bits
        }
        codes.push_back(5);
        QByteArray data;
        uint32_t acc = 0;
        int bits = 0;
        for (int code : codes) {
            acc |= uint32_t(code) << bits;
            bits += 3;
            while (bits >= 8) {
                data += char(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0)
            data += char(acc & 0xFF);
        g += char(data.size()) + data + char(0);
    }
    g += ';';
    return g;
}

struct PreviewFixture : CoreFixture {
    TTestTarget target;
    TFixedScreen screen{TPoint{1920, 1080}};
    std::vector<TAsked> asked;
    TMsgResult answer = TMsgResult::No;
    QString dir;

    void Open()
    {
        Make(1);
        core->Preview().SetPreviewTarget(&target);
        core->Preview().SetScreen(&screen);
        {
            TCoreSettings settings = core->CoreSettings();
            settings.Viewer.PreviewBackground = 0xFF102030;
            core->ApplySettings(settings);
        }
        core->Errors().OnQuestion = [this](const QString& c, const QString& t, TMsgIcon i, unsigned b) {
            asked.push_back({c, t, i, b});
            return answer;
        };
        dir = Folder("pics");
    }

    void Load()
    {
        core->LoadFolder(dir);
        ASSERT_TRUE(WaitIdle());
    }

    // photo.jpg and keep.jpg listed with the watch stopped (only the preview is to see photo.jpg
    // change), then photo.jpg cut to a third in place; the whole file's bytes are returned.
    QByteArray LoadWithPhotoCutShort()
    {
        MakeImage(dir + "photo.jpg", 320, 200, 5);
        MakeImage(dir + "keep.jpg", 120, 80, 6);
        Load();
        core->FolderWatch().StopWatching();
        QFile file(dir + "photo.jpg");
        if (!file.open(QIODevice::ReadWrite)) {
            ADD_FAILURE() << "cannot open photo.jpg";
            return {};
        }
        QByteArray whole = file.readAll();
        EXPECT_TRUE(file.resize(whole.size() / 3));
        return whole;
    }

    const TImageItem* Focus(const QString& name)
    {
        for (size_t i = 0; i < core->VisibleItems.size(); ++i)
            if (core->VisibleItems[i]->Name == name) {
                core->Selection().SelectIndex(int(i), true, false);
                EXPECT_TRUE(core->Preview().WaitLoaded());
                return core->Selection().Focused();
            }
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }
};

bool AllPixels(const TBitmap32& b, TColor32 c)
{
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != c)
                return false;
    return true;
}

} // namespace

TEST(Preview, StillPicturesAreDecodedFittedAndCachedAndTheCacheServesTheSecondLoad)
{
    struct Case {
        const char* name;
        int w, h;
        uint8_t format;
    };
    const Case cases[] = {{"wide.jpg", 320, 200, ifJPEG}, {"tall.png", 64, 96, ifPNG}, {"big.png", 2400, 1600, ifPNG}};
    PreviewFixture f;
    f.Open();
    for (const Case& c : cases)
        MakeImage(f.dir + c.name, c.w, c.h, 7);
    f.Load();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TImageItem* item = f.Focus(c.name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Format, c.format);
        // The decode is fitted to the smaller of the screen and the picture.
        const TPoint want = FitSize(TPoint{c.w, c.h}, TPoint{1920, 1080}, 0);
        ASSERT_TRUE(f.core->Preview().PreviewBitmap());
        EXPECT_EQ(f.core->Preview().PreviewBitmap()->Width(), want.X);
        EXPECT_EQ(f.core->Preview().PreviewBitmap()->Height(), want.Y);
        EXPECT_EQ(f.target.bitmap.Width(), want.X);
        EXPECT_EQ(f.target.bitmap.Height(), want.Y);
        EXPECT_FALSE(AllPixels(f.target.bitmap, 0xFF102030));
        TDecodedMemoryCacheItem* cached = f.core->MemCache->Find(item);
        ASSERT_TRUE(cached && cached->Bitmap);
        EXPECT_EQ(cached->Bitmap->Width(), want.X);
        EXPECT_TRUE(f.asked.empty());
    }

    // The second load of the first picture comes from the cache: its file is gone meanwhile,
    // yet the pane shows the picture and nobody is asked.
    const TImageItem* first = f.Focus("wide.jpg");
    const TBitmap32 before = f.target.bitmap;
    ASSERT_TRUE(QFile::remove(f.dir + "wide.jpg"));
    f.target.bitmap.Clear(0);
    f.core->PreviewLoad(true);
    EXPECT_EQ(f.core->Preview().Loader().State(), TImageLoadState::Loaded);
    EXPECT_TRUE(f.asked.empty());
    ASSERT_EQ(f.target.bitmap.Width(), before.Width());
    EXPECT_EQ(f.target.bitmap.Pixel(100, 100), before.Pixel(100, 100));
    EXPECT_EQ(f.core->Selection().Focused(), first);
}

TEST(Preview, AnimatedGifPlaysInThePaneUntilTheFocusMoves)
{
    PreviewFixture f;
    f.Open();
    {
        QFile gif(f.dir + "anim.gif");
        ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
        gif.write(AnimatedGif(2));
    }
    MakeImage(f.dir + "still.png", 40, 30, 3);
    f.Load();
    ASSERT_EQ(f.VisibleNames(), QStringList({"anim.gif", "still.png"}));

    const TImageItem* anim = f.Focus("anim.gif");
    ASSERT_TRUE(anim);
    EXPECT_TRUE(anim->Animated);
    ASSERT_TRUE(f.core->Preview().Gif());
    // The file was read and its frames decoded on the loader's worker, not on this thread.
    EXPECT_EQ(f.core->Preview().Loader().LastDecodedOn(), f.core->Preview().Loader().WorkerId());
    EXPECT_NE(f.core->Preview().Loader().LastDecodedOn(), std::this_thread::get_id());
    EXPECT_EQ(f.core->Preview().Gif()->Image().Frames().size(), 2u);
    // The pane is the control's size; the 4 x 3 frame is drawn unscaled in its centre.
    EXPECT_EQ(f.target.bitmap.Width(), 300);
    EXPECT_EQ(f.target.bitmap.Height(), 200);
    EXPECT_EQ(f.target.bitmap.Pixel(150, 100), 0xFFFF0000u);
    EXPECT_EQ(f.target.bitmap.Pixel(10, 10), 0xFF102030u);
    // The next frame (index 1, blue) is drawn by the player's timer.
    f.core->Preview().Gif()->Renderer().TimerTick();
    EXPECT_EQ(f.target.bitmap.Pixel(150, 100), 0xFF0000FFu);
    EXPECT_FALSE(f.core->MemCache->Find(anim));

    f.Focus("still.png");
    EXPECT_FALSE(f.core->Preview().Gif());
}

TEST(Preview, AFocusedItemWithoutThumbnailLeavesThePaneCleared)
{
    PreviewFixture f;
    f.Open();
    MakeImage(f.dir + "a.png", 40, 30, 3);
    f.Load();
    auto bare = std::make_unique<TImageItem>();
    bare->FileName = f.dir + "nothing.png";
    bare->Name = "nothing.png";
    bare->Width = 40;
    bare->Height = 30;
    f.core->ViewItems().AddItem(std::move(bare));
    f.target.bitmap.SetSize(50, 40);
    f.Focus("nothing.png");
    EXPECT_EQ(f.target.bitmap.Width(), 50);
    EXPECT_TRUE(AllPixels(f.target.bitmap, 0xFF102030));
    EXPECT_TRUE(f.asked.empty());
    EXPECT_FALSE(f.core->Preview().PreviewBitmap());
}

TEST(Preview, APictureThatCannotBeReadAsksWhetherToDropItFromTheCatalogue)
{
    struct Case {
        const char* what;
        bool deleteFile;
        TMsgResult answer;
        const char* text;
        bool dropped;
    };
    const Case cases[] = {
        {"missing, yes", true, TMsgResult::Yes,
         "The selected file could not be found.\r\nIt could have been renamed or moved.\r\nRemove it from database?",
         true},
        {"missing, no", true, TMsgResult::No,
         "The selected file could not be found.\r\nIt could have been renamed or moved.\r\nRemove it from database?",
         false},
        // The decoder's words between the two.
        {"damaged, cancel", false, TMsgResult::Cancel,
         "An error occurred trying to load the selected image.\r\nPremature end of JPEG file\r\nRemove it from "
         "database?",
         false},
        {"damaged, yes", false, TMsgResult::Yes,
         "An error occurred trying to load the selected image.\r\nPremature end of JPEG file\r\nRemove it from "
         "database?",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewFixture f;
        f.Open();
        MakeImage(f.dir + "gone.jpg", 120, 80, 5);
        MakeImage(f.dir + "keep.jpg", 120, 80, 6);
        f.Load();
        const QString path = f.dir + "gone.jpg";
        // Only the preview is to find the file changed: the folder watch would drop a deleted
        // one from the view while the decode runs.
        f.core->FolderWatch().StopWatching();
        if (c.deleteFile) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            QFile bad(path);
            ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write(QByteArray::fromHex("ffd8ffe0") + QByteArray(400, 'z'));
        }
        f.answer = c.answer;
        ASSERT_EQ(f.VisibleNames().indexOf("gone.jpg"), 0);
        const int id = f.core->VisibleItems[0]->ImageID;
        ASSERT_NE(id, 0);
        f.core->Selection().SelectIndex(0, true, false);
        ASSERT_TRUE(f.core->Preview().WaitLoaded());
        EXPECT_EQ(f.core->Selection().Focused() == nullptr, c.dropped);
        ASSERT_EQ(f.asked.size(), 1u);
        EXPECT_EQ(f.asked[0].caption, "Load error: " + path);
        EXPECT_EQ(f.asked[0].text, c.text);
        EXPECT_EQ(f.asked[0].icon, TMsgIcon::Warning);
        EXPECT_EQ(f.asked[0].buttons, unsigned(mbYesNoCancel));
        // The thumbnail stays on show while the question is asked.
        EXPECT_EQ(f.target.bitmap.Width(), 120);
        EXPECT_EQ(f.VisibleNames().contains("gone.jpg"), !c.dropped);
        EXPECT_EQ(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=?", id), !c.dropped);
        EXPECT_TRUE(f.VisibleNames().contains("keep.jpg"));
    }
}

// The open folder itself went (renamed or deleted outside) while a picture of it was decoded,
// before the watch told: nothing is asked about the picture, the view empties as for the
// watch's notice, and every row stays for the folder's return.
TEST(Preview, APictureWhoseWholeFolderWentAsksNothing)
{
    for (const bool rename : {true, false}) {
        SCOPED_TRACE(rename ? "renamed" : "deleted");
        PreviewFixture f;
        f.Open();
        MakeImage(f.dir + "a.jpg", 120, 80, 5);
        MakeImage(f.dir + "b.jpg", 120, 80, 6);
        f.Load();
        const int id = f.core->VisibleItems[0]->ImageID;
        ASSERT_NE(id, 0);
        QString gone;
        f.core->FolderWatch().OnFolderGone = [&](const QString& folder, const QString&) { gone = folder; };
        f.core->FolderWatch().StopWatching();
        f.answer = TMsgResult::Yes;
        if (rename)
            ASSERT_TRUE(QDir().rename(f.dir, f.dir.chopped(1) + "-moved"));
        else
            ASSERT_TRUE(QDir(f.dir).removeRecursively());
        f.core->Selection().SelectIndex(0, true, false);
        ASSERT_TRUE(f.core->Preview().WaitLoaded());
        EXPECT_TRUE(f.asked.empty());
        QElapsedTimer waited;
        waited.start();
        while (!f.core->AllItems().empty() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(f.core->AllItems().empty());
        EXPECT_EQ(gone, f.dir);
        EXPECT_TRUE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=?", id));
    }
}

TEST(Preview, NothingHappensInViewerModeOrWithoutATarget)
{
    PreviewFixture f;
    f.Open();
    MakeImage(f.dir + "a.png", 40, 30, 3);
    f.Load();
    QObject view;
    f.core->EnterViewerMode(&view);
    f.target.bitmap.SetSize(7, 7);
    f.target.bitmap.Clear(0xFF000001);
    f.core->Selection().SelectIndex(0, true, false);
    f.core->PreviewLoad(true);
    EXPECT_TRUE(AllPixels(f.target.bitmap, 0xFF000001));
    f.core->LeaveViewerMode();
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    // Leaving the viewer loads the preview again.
    EXPECT_EQ(f.target.bitmap.Width(), 40);
    f.core->Preview().SetPreviewTarget(nullptr);
    f.core->Selection().SelectIndex(0, true, false); // no target: nothing to draw into, no crash
    EXPECT_TRUE(f.asked.empty());
}

TEST(Preview, AYesForAnItemThatChangedWhileAskingDropsNothing)
{
    // While the question is open the folder watch renames the item, or the item leaves the view
    // and another one (which may get its memory) joins: the answer is for the file asked about only.
    for (const bool rename : {true, false}) {
        SCOPED_TRACE(rename ? "renamed" : "replaced");
        PreviewFixture f;
        f.Open();
        MakeImage(f.dir + "gone.jpg", 120, 80, 5);
        MakeImage(f.dir + "keep.jpg", 120, 80, 6);
        f.Load();
        {
            QFile bad(f.dir + "gone.jpg");
            ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write(QByteArray::fromHex("ffd8ffe0") + QByteArray(400, 'z'));
        }
        ASSERT_EQ(f.VisibleNames().indexOf("gone.jpg"), 0);
        const int id = f.core->VisibleItems[0]->ImageID;
        ASSERT_NE(id, 0);
        int otherID = 0;
        f.core->Errors().OnQuestion = [&](const QString&, const QString&, TMsgIcon, unsigned) {
            if (rename) {
                EXPECT_TRUE(QFile::rename(f.dir + "gone.jpg", f.dir + "moved.jpg"));
                f.core->FolderWatch().OnDirectoryChange(caRenamedOld, "gone.jpg");
                f.core->FolderWatch().OnDirectoryChange(caRenamedNew, "moved.jpg");
            } else {
                f.core->ViewItems().RemoveItem(f.core->Selection().Focused());
                auto other = std::make_unique<TImageItem>();
                other->Name = "other.jpg";
                other->FileName = f.dir + "other.jpg";
                other->FolderID = f.core->Db->CurrentFolderID;
                EXPECT_TRUE(f.core->Db->SaveImage(*other).Ok());
                otherID = other->ImageID;
                f.core->ViewItems().AddItem(std::move(other));
            }
            return TMsgResult::Yes;
        };
        f.core->Selection().SelectIndex(0, true, false);
        ASSERT_TRUE(f.core->Preview().WaitLoaded());
        if (rename) {
            EXPECT_TRUE(f.VisibleNames().contains("moved.jpg"));
            EXPECT_TRUE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=?", id));
        } else {
            ASSERT_NE(otherID, 0);
            EXPECT_TRUE(f.VisibleNames().contains("other.jpg"));
            EXPECT_TRUE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=?", otherID));
        }
        EXPECT_TRUE(f.VisibleNames().contains("keep.jpg"));
    }
}

// A JPEG cut short on disk is focused; the hook acts after each decode, before the loader looks at
// the file again: the writer completes the file (it is decoded again and shown, nothing asked), the
// file stays as it is (asked once, after one decode), or the writer keeps touching it (asked after
// the most decodes the loader allows).
TEST(Preview, AFileWrittenInPlaceDuringItsDecodeIsDecodedAgainAndOnlyAStillDamagedOneIsAskedAbout)
{
    enum class TWriter { Completes, Stops, NeverStops };
    struct Case {
        const char* what;
        TWriter writer;
        int decodes;
        bool asked;
    };
    const Case cases[] = {
        {"completed during the decode", TWriter::Completes, 2, false},
        {"still damaged", TWriter::Stops, 1, true},
        {"written over forever", TWriter::NeverStops, TPreviewLoader::MaxDecodes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewFixture f;
        f.Open();
        const QByteArray whole = f.LoadWithPhotoCutShort();
        ASSERT_FALSE(whole.isEmpty());
        const QString path = f.dir + "photo.jpg";
        const QDateTime stamped = QFileInfo(path).lastModified();
        std::atomic<int> decodes{0};
        f.core->Preview().SetDecodedHook([&](const QString& FileName) {
            const int n = ++decodes;
            EXPECT_EQ(FileName, path);
            QFile file(FileName);
            if (c.writer == TWriter::Completes && n == 1) {
                // Written in place, as a program saving over it does.
                EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                EXPECT_EQ(file.write(whole), whole.size());
            } else if (c.writer == TWriter::NeverStops) {
                // The same damaged bytes under a new time each turn.
                EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                EXPECT_TRUE(file.setFileTime(stamped.addSecs(n), QFileDevice::FileModificationTime));
            }
        });
        const int index = int(f.VisibleNames().indexOf("photo.jpg"));
        ASSERT_GE(index, 0);
        f.core->Selection().SelectIndex(index, true, false);
        ASSERT_TRUE(f.core->Preview().WaitLoaded());
        EXPECT_EQ(decodes.load(), c.decodes);
        ASSERT_EQ(f.asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(f.asked[0].text, "An error occurred trying to load the selected image.\r\nPremature end of JPEG "
                                       "file\r\nRemove it from database?");
            EXPECT_FALSE(f.core->Preview().PreviewBitmap());
        } else {
            // The whole picture, fitted: its own size, which is smaller than the screen.
            ASSERT_TRUE(f.core->Preview().PreviewBitmap());
            EXPECT_EQ(f.core->Preview().PreviewBitmap()->Width(), 320);
            EXPECT_EQ(f.target.bitmap.Width(), 320);
        }
        // The answer No keeps the item and its row.
        EXPECT_TRUE(f.VisibleNames().contains("photo.jpg"));
    }
}

// A JPEG cut short on disk is focused while its writer pauses half-way, past the first decode and
// past the look at the file after it: the file was written just now, so the loader waits for more,
// decodes the whole file once it holds still and asks nothing.
TEST(Preview, AFileWhoseWriterPausesHalfWayIsDecodedOnceWholeWithoutAsking)
{
    PreviewFixture f;
    f.Open();
    const QByteArray whole = f.LoadWithPhotoCutShort();
    ASSERT_FALSE(whole.isEmpty());
    const QString path = f.dir + "photo.jpg";
    std::atomic<int> decodes{0};
    std::thread writer;
    f.core->Preview().SetDecodedHook([&](const QString& FileName) {
        if (++decodes != 1)
            return;
        // The writer goes on a moment after the decode gave up, not during it.
        writer = std::thread([FileName, whole] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QFile file(FileName);
            if (file.open(QIODevice::ReadWrite))
                file.write(whole);
        });
    });
    const int index = int(f.VisibleNames().indexOf("photo.jpg"));
    ASSERT_GE(index, 0);
    f.core->Selection().SelectIndex(index, true, false);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    if (writer.joinable())
        writer.join();
    EXPECT_EQ(decodes.load(), 2);
    EXPECT_TRUE(f.asked.empty());
    ASSERT_TRUE(f.core->Preview().PreviewBitmap());
    EXPECT_EQ(f.core->Preview().PreviewBitmap()->Width(), 320);
}

// A damaged JPEG written long ago is asked about; while the box is open its writer completes it and
// the user answers Yes: the answer was about bytes that are gone, so the row stays and the whole
// picture is shown.
TEST(Preview, AYesForAFileWrittenWholeWhileAskingDropsNothingAndShowsThePicture)
{
    PreviewFixture f;
    f.Open();
    const QByteArray whole = f.LoadWithPhotoCutShort();
    ASSERT_FALSE(whole.isEmpty());
    const QString path = f.dir + "photo.jpg";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const int index = int(f.VisibleNames().indexOf("photo.jpg"));
    ASSERT_GE(index, 0);
    const int id = f.core->VisibleItems[size_t(index)]->ImageID;
    ASSERT_NE(id, 0);
    f.core->Errors().OnQuestion = [&](const QString& c, const QString& t, TMsgIcon i, unsigned b) {
        f.asked.push_back({c, t, i, b});
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_EQ(file.write(whole), whole.size());
        return TMsgResult::Yes;
    };
    f.core->Selection().SelectIndex(index, true, false);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    ASSERT_EQ(f.asked.size(), 1u);
    // The decode started after the box is over once the loop has shown it.
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_EQ(f.asked.size(), 1u);
    EXPECT_TRUE(f.VisibleNames().contains("photo.jpg"));
    EXPECT_TRUE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=?", id));
    ASSERT_TRUE(f.core->Preview().PreviewBitmap());
    EXPECT_EQ(f.core->Preview().PreviewBitmap()->Width(), 320);
}

// The focused picture, already shown (and kept in the memory cache), is written over in place by
// another program: once the watch has the new picture, the preview shows it instead of the old one.
TEST(Preview, TheFocusedPictureWrittenOverOutsideIsShownAsItIsNow)
{
    PreviewFixture f;
    f.Open();
    MakeImage(f.dir + "photo.jpg", 320, 200, 5);
    MakeImage(f.dir + "keep.jpg", 120, 80, 6);
    f.Load();
    QElapsedTimer waited;
    waited.start();
    while (!(f.core->FolderWatch().Watch() && f.core->FolderWatch().Watch()->Active()) && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(f.core->FolderWatch().Watch() && f.core->FolderWatch().Watch()->Active());
    ASSERT_TRUE(f.Focus("photo.jpg"));
    ASSERT_TRUE(f.core->Preview().PreviewBitmap());
    ASSERT_EQ(f.core->Preview().PreviewBitmap()->Width(), 320);

    const QString outside = f.Folder("outside");
    MakeImage(outside + "tall.jpg", 200, 300, 9);
    {
        QFile src(outside + "tall.jpg");
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray bytes = src.readAll();
        QFile dst(f.dir + "photo.jpg");
        ASSERT_TRUE(dst.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(dst.write(bytes), bytes.size());
    }
    waited.restart();
    auto shown = [&] {
        const TBitmap32* b = f.core->Preview().PreviewBitmap();
        return b && b->Width() == 200 && b->Height() == 300;
    };
    while (!shown() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(shown());
    EXPECT_EQ(f.target.bitmap.Width(), 200);
    EXPECT_TRUE(f.asked.empty());
}
