// Converting a picture to BMP, JPEG or PNG beside it: the file, upright and with the photo's
// metadata where the format holds it, its catalogue entry with the categories of the original,
// and what is refused.
#include "vdFolderWatch.h"
#include "TDirectoryWatch.h"
#include "test_vireldo_fixture.h"
#include "vdPictureConversion.h"

#include "../imaging/photo_metadata_fixture.h"
#include "vdFormatConverter.h"
#include "FileNameCodec.h"
#include "FileQueries.h"
#include "PhotoSaving.h"
#include "vdCoreTestHooks.h"
#include "CatalogueTestAccess.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <map>
#include <thread>

namespace {

struct ConvertFixture : CoreFixture {
    QString dir;
    int tagA = 0, tagB = 0;
    std::vector<QString> told;

    void Open()
    {
        Make(1);
        core->Errors().OnError = [this](const TError& e, TMsgIcon) { told.push_back(e.Message); };
        dir = Folder("pics");
        MakeImage(dir + "tagged.jpg", 120, 80, 1);
        MakeImage(dir + "plain.png", 60, 40, 2);
        core->LoadFolder(dir);
        ASSERT_TRUE(WaitIdle());
        tagA = core->Db->AddCategory("Holiday", 0, 0).Value();
        tagB = core->Db->AddCategory("Family", 0, 1).Value();
        TImageItem* t = TCoreTestHooks(*core).Writable(Item("tagged.jpg"));
        ASSERT_TRUE(t);
        for (int tag : {tagA, tagB})
            MainDB(*core->Db).Exec("INSERT INTO TagsTree(ImageID, TagID) VALUES(" + std::to_string(t->ImageID) + "," +
                                   std::to_string(tag) + ")");
        t->HasCategories = true;
        t->Rating = 3;
        MainDB(*core->Db).Exec("UPDATE Images SET Rating=3 WHERE ImageID=" + std::to_string(t->ImageID));
    }

    const TImageItem* Item(const QString& name) const
    {
        for (const TImageItem* i : core->AllItems())
            if (i->Name == name)
                return i;
        return nullptr;
    }

    std::vector<int> TagsOf(int imageID)
    {
        std::vector<int> out;
        TSQLiteStatement st = MainDB(*core->Db).Prepare("SELECT TagID FROM TagsTree WHERE ImageID=? ORDER BY TagID");
        st.BindAll(imageID);
        while (st.Step())
            out.push_back(st.ColumnInt(0));
        return out;
    }
};

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Convert, ACategorisedPictureIsWrittenCataloguedWithItsCategoriesAndShown)
{
    struct Case {
        const char* target;
        uint8_t format;
    };
    const Case cases[] = {{"tagged.png", ifPNG}, {"tagged.bmp", ifBMP}, {"tagged copy.jpg", ifJPEG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ConvertFixture f;
        f.Open();
        const TImageItem* source = f.Item("tagged.jpg");
        const QString target = f.dir + c.target;
        ASSERT_TRUE(f.core->Conversion().SaveAsFormat(*source, target));

        bool matches = false;
        EXPECT_EQ(DetectImageType(target, matches), c.format);
        EXPECT_TRUE(matches);
        auto decodedLoaded = LoadImageFile(target, 0);
        ASSERT_TRUE(decodedLoaded.Ok()) << decodedLoaded.Error().FullText().toStdString();
        const std::unique_ptr<TBitmap32> decoded = std::move(decodedLoaded).Value();
        EXPECT_EQ(decoded->Width(), 120);
        EXPECT_EQ(decoded->Height(), 80);
        // No temp file is left beside it.
        EXPECT_EQ(QDir(f.dir).entryList(QDir::Files | QDir::Hidden).size(), 3);

        const TImageItem* copy = f.Item(c.target);
        ASSERT_TRUE(copy);
        EXPECT_EQ(f.core->VisibleItems.back(), copy);
        EXPECT_NE(copy->ImageID, 0);
        EXPECT_NE(copy->ImageID, source->ImageID);
        EXPECT_EQ(copy->FileName, target);
        EXPECT_EQ(copy->Format, c.format);
        EXPECT_TRUE(copy->HasCategories);
        EXPECT_EQ(copy->Rating, 3);
        EXPECT_EQ(copy->Size, QFileInfo(target).size());
        EXPECT_EQ(f.TagsOf(copy->ImageID), (std::vector<int>{f.tagA, f.tagB}));
        EXPECT_EQ(f.TagsOf(source->ImageID), (std::vector<int>{f.tagA, f.tagB}));
        EXPECT_EQ(f.core->Db->GetImageID(target).Value(), copy->ImageID);
        // The watch runs again afterwards and does not take the new file for a second one.
        EXPECT_TRUE(f.core->FolderWatch().Active());
        f.core->FolderWatch().OnDirectoryChange(caAdded, c.target);
        EXPECT_EQ(f.core->AllItems().size(), 3u);
    }
}

// A camera photo stored sideways (EXIF orientation 6) comes out upright in every format, and a PNG
// keeps its camera EXIF (orientation reset), XMP and colour profile.
TEST(Convert, ACameraPhotoIsWrittenUprightWithItsMetadata)
{
    using photometa::CameraExif;
    using photometa::IccProfile;
    using photometa::PhotoJpeg;
    using photometa::XmpPacket;
    ConvertFixture f;
    f.Open();
    TBitmap32 stored(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            stored.SetPixel(x, y, x < 20 ? 0xFFFF0000u : 0xFF0000FFu);
    const photometa::Bytes icc = IccProfile(3000);
    const photometa::Bytes jpeg = PhotoJpeg(stored, CameraExif(false, 6), icc, XmpPacket(6));
    {
        QFile out(f.dir + "camera.jpg");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size())), qint64(jpeg.size()));
    }
    f.core->LoadFolder(f.dir);
    ASSERT_TRUE(f.WaitIdle());
    const TImageItem* camera = f.Item("camera.jpg");
    ASSERT_TRUE(camera);
    for (const char* target : {"camera.png", "camera.bmp"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(f.core->Conversion().SaveAsFormat(*camera, f.dir + target));
        auto decodedLoaded = LoadImageFile(f.dir + target, 0);
        ASSERT_TRUE(decodedLoaded.Ok()) << decodedLoaded.Error().FullText().toStdString();
        const std::unique_ptr<TBitmap32> decoded = std::move(decodedLoaded).Value();
        // Orientation 6 turns the 40x20 stored picture a quarter clockwise: red on top.
        ASSERT_EQ(decoded->Width(), 20);
        ASSERT_EQ(decoded->Height(), 40);
        EXPECT_GT(int((decoded->Pixel(10, 5) >> 16) & 0xFF), 200);
        EXPECT_GT(int(decoded->Pixel(10, 35) & 0xFF), 200);
    }
    const QByteArray png = Bytes(f.dir + "camera.png");
    for (const char* chunk : {"iCCP", "eXIf", "iTXt"})
        EXPECT_TRUE(png.contains(chunk)) << chunk;
    const qsizetype exifAt = png.indexOf("eXIf");
    ASSERT_GE(exifAt, 4);
    const auto len = qsizetype(uint32_t(uint8_t(png[exifAt - 4])) << 24 | uint32_t(uint8_t(png[exifAt - 3])) << 16 |
                               uint32_t(uint8_t(png[exifAt - 2])) << 8 | uint8_t(png[exifAt - 1]));
    const photometa::Bytes exif(png.begin() + exifAt + 4, png.begin() + exifAt + 4 + len);
    photometa::TTiffReader r(exif);
    EXPECT_EQ(r.Text(r.Ifd0(), 0x010F), photometa::kMake);
    ASSERT_TRUE(r.Tag(r.Ifd0(), 0x0112).has_value());
    EXPECT_EQ(r.Tag(r.Ifd0(), 0x0112)->Value, 1u);
}

TEST(Convert, AnUncategorisedPictureIsOnlyWritten)
{
    ConvertFixture f;
    f.Open();
    const TImageItem* plain = f.Item("plain.png");
    ASSERT_TRUE(f.core->Conversion().SaveAsFormat(*plain, f.dir + "plain.jpg"));
    EXPECT_TRUE(QFileInfo(f.dir + "plain.jpg").isFile());
    EXPECT_EQ(f.core->AllItems().size(), 2u);
    EXPECT_EQ(f.CataloguedNames(), QStringList({"plain.png", "tagged.jpg"}));
    // The watch did not see the program's own file: let pending notices arrive, then a
    // sentinel copied in proves they were delivered.
    MakeImage(f.tmp.filePath("sentinel.jpg"), 50, 50, 9);
    ASSERT_TRUE(QFile::copy(f.tmp.filePath("sentinel.jpg"), f.dir + "sentinel.jpg"));
    QElapsedTimer t;
    t.start();
    while (!f.Item("sentinel.jpg") && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(f.Item("sentinel.jpg"));
    EXPECT_FALSE(f.Item("plain.jpg"));
}

TEST(Convert, ExistingNamesAndUnreadablePicturesAreRefused)
{
    ConvertFixture f;
    f.Open();
    const TImageItem* tagged = f.Item("tagged.jpg");
    const TImageItem* plain = f.Item("plain.png");
    const QByteArray before = Bytes(f.dir + "plain.png");

    // An existing file (also the item's own) is left alone.
    EXPECT_FALSE(f.core->Conversion().SaveAsFormat(*tagged, f.dir + "plain.png"));
    EXPECT_FALSE(f.core->Conversion().SaveAsFormat(*plain, f.dir + "plain.png"));
    EXPECT_EQ(Bytes(f.dir + "plain.png"), before);
    QDir().mkpath(f.dir + "folder.png");
    EXPECT_FALSE(f.core->Conversion().SaveAsFormat(*tagged, f.dir + "folder.png"));

    // A picture that cannot be decoded writes nothing.
    {
        QFile bad(f.dir + "tagged.jpg");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write(QByteArray(300, 'q'));
    }
    EXPECT_FALSE(f.core->Conversion().SaveAsFormat(*tagged, f.dir + "tagged.png"));
    EXPECT_FALSE(QFileInfo::exists(f.dir + "tagged.png"));
    // A format that cannot be written writes nothing either.
    EXPECT_FALSE(f.core->Conversion().SaveAsFormat(*plain, f.dir + "plain.ico"));
    EXPECT_FALSE(QFileInfo::exists(f.dir + "plain.ico"));
    EXPECT_EQ(QDir(f.dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(f.core->AllItems().size(), 2u);
    EXPECT_FALSE(f.core->FileOps().Active());
    EXPECT_TRUE(f.core->FolderWatch().Active());
}

TEST(Convert, CloneItemWithTagsNeedsACataloguedItem)
{
    ConvertFixture f;
    f.Open();
    TImageItem loose;
    loose.FileName = f.dir + "loose.jpg";
    loose.Name = "loose.jpg";
    TResult<std::unique_ptr<TImageItem>> none = f.core->Conversion().CloneItemWithTags(loose, f.dir + "loose.png");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none.Value());

    // A clone of a catalogued item for a file in a folder the catalogue does not know yet.
    const QString other = f.Folder("elsewhere");
    MakeImage(other + "copy.png", 120, 80, 5);
    const TImageItem* tagged = f.Item("tagged.jpg");
    TResult<std::unique_ptr<TImageItem>> made = f.core->Conversion().CloneItemWithTags(*tagged, other + "copy.png");
    ASSERT_TRUE(made);
    const std::unique_ptr<TImageItem>& clone = made.Value();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->ImageID, 0);
    EXPECT_EQ(clone->FolderID, f.core->Db->FindFolderID(other).Value());
    EXPECT_EQ(clone->Format, ifPNG);
    EXPECT_FALSE(clone->Animated);
    EXPECT_EQ(f.TagsOf(clone->ImageID), (std::vector<int>{f.tagA, f.tagB}));
}

TEST(Convert, ASelectionIsConvertedOnWorkersAndTheCopiesAreCatalogued)
{
    ConvertFixture f;
    f.Open();
    MakeImage(f.dir + "third.png", 90, 70, 3);
    // A file of the target's name exists already: refused, and left as it was.
    MakeImage(f.dir + "taken.png", 30, 20, 4);
    MakeImage(f.dir + "taken.bmp", 10, 10, 5);
    f.core->LoadFolder(f.dir);
    ASSERT_TRUE(f.WaitIdle());
    TCoreTestHooks(*f.core).Writable(f.Item("tagged.jpg"))->HasCategories = true;
    const QByteArray takenBefore = Bytes(f.dir + "taken.bmp");
    std::vector<const TImageItem*> items;
    for (const char* name : {"tagged.jpg", "plain.png", "third.png", "taken.png"})
        items.push_back(f.Item(name));
    ASSERT_EQ(std::count(items.begin(), items.end(), nullptr), 0);

    std::vector<std::pair<int, int>> progress;
    QStringList failed;
    int finished = 0;
    bool cancelled = true;
    ASSERT_TRUE(f.core->Conversion().StartConvert(
        items, ifBMP, [&](int done, int total) { progress.emplace_back(done, total); },
        [&](const QStringList& Failed, bool Cancelled) {
            ++finished;
            failed = Failed;
            cancelled = Cancelled;
        }));
    // The work is the workers': nothing is written by the call itself, and a second run waits.
    EXPECT_TRUE(f.core->Conversion().Converting());
    EXPECT_FALSE(f.core->Conversion().StartConvert(items, ifBMP, nullptr, nullptr));
    EXPECT_TRUE(f.core->FileOps().Active());
    ASSERT_TRUE(TCoreTestHooks(*f.core).WaitConverted());
    EXPECT_FALSE(f.core->Conversion().Converting());
    EXPECT_FALSE(f.core->FileOps().Active());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress.back(), std::make_pair(4, 4));

    for (const char* name : {"tagged.bmp", "plain.bmp", "third.bmp"}) {
        SCOPED_TRACE(name);
        auto bLoaded = LoadImageFile(f.dir + name, 0);
        ASSERT_TRUE(bLoaded.Ok()) << bLoaded.Error().FullText().toStdString();
        const std::unique_ptr<TBitmap32> b = std::move(bLoaded).Value();
        bool extMatches = false;
        EXPECT_EQ(DetectImageType(f.dir + name, extMatches), ifBMP);
    }
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0], f.dir + "taken.bmp: A file of that name exists.");
    EXPECT_EQ(Bytes(f.dir + "taken.bmp"), takenBefore);
    // The categorised picture's copy joined the view with its categories.
    const TImageItem* copy = f.Item("tagged.bmp");
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->ImageID, 0);
    EXPECT_EQ(f.TagsOf(copy->ImageID), (std::vector<int>{f.tagA, f.tagB}));
    // No temp file is left behind.
    EXPECT_TRUE(QDir(f.dir).entryList({"*.part*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(Convert, ACancelMidWayLeavesOnlyWholeFilesAndLosesNothing)
{
    EnsureApp();
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    std::vector<TConvertTask> tasks;
    std::map<QString, QByteArray> sources;
    for (int i = 0; i < 12; ++i) {
        const QString source = dir + QStringLiteral("photo%1.jpg").arg(i);
        MakeImage(source, 1200, 900, 10 + i);
        sources[source] = Bytes(source);
        tasks.push_back({source, ifJPEG, dir + QStringLiteral("photo%1.png").arg(i)});
    }
    InitJpegSupport();
    TFormatConverter converter;
    std::vector<std::thread::id> workedOn;
    int progressCalls = 0;
    bool finished = false, cancelledFlag = false;
    TFormatConverter::TEvents events;
    events.FileDone = [&](const TConvertOutcome& o) { workedOn.push_back(o.WorkedOn); };
    events.Progress = [&](int, int) {
        // Cancelled as the first file comes back: the one worker is at most on the second.
        if (++progressCalls == 1)
            converter.Cancel();
    };
    events.Finished = [&](bool Cancelled) {
        finished = true;
        cancelledFlag = Cancelled;
    };
    ASSERT_TRUE(converter.Start(tasks, events, 1));
    EXPECT_TRUE(converter.Running());
    ASSERT_TRUE(converter.WaitFinished());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(cancelledFlag);
    ASSERT_FALSE(workedOn.empty());
    for (const std::thread::id& id : workedOn)
        EXPECT_NE(id, std::this_thread::get_id());

    int written = 0;
    for (const TConvertTask& t : tasks) {
        SCOPED_TRACE(t.Target.toStdString());
        // Every source is untouched; a target is either absent or a whole picture.
        EXPECT_EQ(Bytes(t.Source), sources[t.Source]);
        if (QFileInfo::exists(t.Target)) {
            ++written;
            auto bLoaded = LoadImageFile(t.Target, 0);
            ASSERT_TRUE(bLoaded.Ok()) << bLoaded.Error().FullText().toStdString();
            const std::unique_ptr<TBitmap32> b = std::move(bLoaded).Value();
            EXPECT_EQ(b->Width(), 1200);
            EXPECT_EQ(b->Height(), 900);
        }
    }
    EXPECT_GE(written, 1);
    EXPECT_LE(written, 2);
    EXPECT_TRUE(QDir(dir).entryList({"*.part*"}, QDir::Files | QDir::Hidden).isEmpty());

    // A cancel between the write and the move drops the written copy too.
    const TConvertOutcome dropped = ConvertPictureFile({tasks[5].Source, ifJPEG, dir + "late.png"}, [n = 0]() mutable {
        return ++n >= 3; // the checks before the decode and the write pass, the last one cancels
    });
    EXPECT_FALSE(dropped.Written);
    EXPECT_FALSE(QFileInfo::exists(dir + "late.png"));
    EXPECT_TRUE(QDir(dir).entryList({"*.part*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A conversion that cannot read or write its file says why in the decoder's or the system's
// words, and leaves nothing behind.
TEST(ConvertPictureFile, FailuresCarryTheDecodersOrTheSystemsCause)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path() + "/";
    QFile plain(dir + "plain.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a folder");
    plain.close();
    TBitmap32 b(32, 24);
    b.Clear(0xFF336699);
    ASSERT_TRUE(SaveImageFile(&b, dir + "good.png"));
    // A PNG cut off after its header.
    QFile good(dir + "good.png");
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray head = good.read(40);
    good.close();
    QFile cut(dir + "cut.png");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(head);
    cut.close();

    const TConvertOutcome unwritable = ConvertPictureFile({dir + "good.png", ifPNG, dir + "plain.txt/good.bmp"});
    EXPECT_FALSE(unwritable.Written);
    EXPECT_EQ(unwritable.Error, "The picture could not be written in that format.");
    EXPECT_TRUE(unwritable.Cause.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << unwritable.Cause.toStdString();

    const TConvertOutcome unreadable = ConvertPictureFile({dir + "cut.png", ifPNG, dir + "cut.bmp"});
    EXPECT_FALSE(unreadable.Written);
    EXPECT_EQ(unreadable.Error, "The picture could not be read.");
    EXPECT_FALSE(unreadable.Cause.isEmpty()) << "the decoder's own message";
    EXPECT_FALSE(QFileInfo::exists(dir + "cut.bmp"));
}

// A name at the file system's limit still converts: the hidden file it is written to first must
// not be longer than the name itself may be.
TEST(ConvertPictureFile, NamesAtTheLengthLimitAreConverted)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TBitmap32 b(32, 24);
    b.Clear(0xFF336699);
    // 255 bytes each: ASCII, and mostly two-byte characters.
    const QString stems[] = {QString(251, u'L'), QString(125, u'\u00e9') + "x"};
    int n = 0;
    for (const QString& stem : stems) {
        SCOPED_TRACE(EncodeFileName(stem).toStdString());
        const QString dir = tmp.path() + "/" + QString::number(++n) + "/";
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_EQ(EncodeFileName(stem + ".png").size(), 255);
        ASSERT_TRUE(SaveImageFile(&b, dir + stem + ".png"));
        const TConvertOutcome out = ConvertPictureFile({dir + stem + ".png", ifPNG, dir + stem + ".bmp"});
        EXPECT_TRUE(out.Written) << out.Error.toStdString() << " " << out.Cause.toStdString();
        EXPECT_TRUE(out.Error.isEmpty());
        EXPECT_TRUE(IsFile(dir + stem + ".bmp"));
        EXPECT_TRUE(IsFile(dir + stem + ".png"));
        // Nothing left over beside them.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

// A PNG's colour profile, EXIF and XMP go into its JPEG copy too, the orientation as it was (a
// PNG's pixels are written as stored).
TEST(ConvertPictureFile, APngKeepsItsProfileExifAndXmpInAJpeg)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path() + "/";
    TBitmap32 b(40, 20);
    b.Clear(0xFF336699);
    TJpegMetadata source;
    source.Exif = photometa::CameraExif(false, 3);
    source.IccProfile = photometa::IccProfile(5000);
    const std::string xmp = photometa::XmpPacket(3);
    source.Xmp.assign(xmp.begin(), xmp.end());
    source.KeepOrientation = true;
    TMetadataKept kept;
    ASSERT_TRUE(SaveImageFileWithMetadata(b, dir + "meta.png", source, kept));
    ASSERT_TRUE(kept.Exif && kept.Icc && kept.Xmp);

    const TConvertOutcome out = ConvertPictureFile({dir + "meta.png", ifPNG, dir + "meta.jpg"});
    ASSERT_TRUE(out.Written) << out.Error.toStdString() << " " << out.Cause.toStdString();
    const QByteArray jpeg = Bytes(dir + "meta.jpg");
    const photometa::TFoundMetadata m = photometa::FindMetadata(photometa::Bytes(jpeg.begin(), jpeg.end()));
    EXPECT_EQ(m.Icc, source.IccProfile);
    ASSERT_TRUE(m.Exif.has_value());
    photometa::TTiffReader r(*m.Exif);
    EXPECT_EQ(r.Text(r.Ifd0(), 0x010F), photometa::kMake);
    ASSERT_TRUE(r.Tag(r.Ifd0(), 0x0112).has_value());
    EXPECT_EQ(r.Tag(r.Ifd0(), 0x0112)->Value, 3u);
    ASSERT_TRUE(m.Xmp.has_value());
    EXPECT_NE(m.Xmp->find("harbour"), std::string::npos);
}
