// Camera photos in the editor, on a real core: a JPEG is opened upright by its EXIF orientation
// (every orientation, a table), as the grid and the viewer show it; saving keeps its camera data
// (upright, without the old thumbnail), colour profile and XMP, in a JPEG and a PNG; EXIF that
// cannot be read is left out, the rest kept, and the user told.
#include "editor_fixture.h"

#include "../imaging/photo_metadata_fixture.h"
#include "FileNameCodec.h"
#include "FileOperations.h"
#include "NativeFile.h"
#include "PhotoSaving.h"
#include "PngMetadata.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <unistd.h>

using namespace photometa;

namespace {

constexpr int kW = 96, kH = 64;
const TColor32 kQuadrant[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}}; // [row][column]

// Four plain quadrants: red top left, green top right, blue bottom left, white bottom right.
TBitmap32 Quadrants()
{
    TBitmap32 B(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            B.SetPixel(x, y, kQuadrant[y * 2 / kH][x * 2 / kW]);
    return B;
}

bool Near(TColor32 A, TColor32 B)
{
    for (int Shift : {0, 8, 16})
        if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > 40)
            return false;
    return true;
}

// The colour at the middle of quadrant (Column, Row) of a bitmap.
TColor32 QuadrantColor(const TBitmap32& B, int Column, int Row)
{
    return B.Pixel(Column * B.Width() / 2 + B.Width() / 4, Row * B.Height() / 2 + B.Height() / 4);
}

struct PhotoFixture : EditorFixture {
    // Writes Name into the pictures folder and loads the folder again so the grid has it.
    void AddPhoto(const QString& Name, const Bytes& Jpeg)
    {
        QFile F(Dir + Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        ASSERT_EQ(F.write(reinterpret_cast<const char*>(Jpeg.data()), qint64(Jpeg.size())), qint64(Jpeg.size()));
        F.close();
        Core->LoadFolder(Dir);
        ASSERT_TRUE(WaitIdle());
    }
};

} // namespace

TEST(EditorPhoto, OpensAJpegUprightByItsExifOrientation)
{
    // Where the stored top-left and top-right quadrants show after turning (column, row).
    struct Case {
        uint16_t Orientation;
        bool Swapped;
        int TopLeftTo[2];
        int TopRightTo[2];
    };
    const Case Cases[] = {
        {1, false, {0, 0}, {1, 0}}, {2, false, {1, 0}, {0, 0}}, {3, false, {1, 1}, {0, 1}},
        {4, false, {0, 1}, {1, 1}}, {5, true, {0, 0}, {0, 1}},  {6, true, {1, 0}, {1, 1}},
        {7, true, {1, 1}, {1, 0}},  {8, true, {0, 1}, {0, 0}},
    };
    PhotoFixture F;
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << C.Orientation);
        const QString Name = QStringLiteral("turned%1.jpg").arg(C.Orientation);
        F.AddPhoto(Name, PhotoJpeg(Quadrants(), CameraExif(C.Orientation % 2 == 0, C.Orientation), {}, {}));
        // In the fitted view and at actual size alike.
        for (const bool Fit : {true, false}) {
            F.Editor->Actions.tbScaleFit->setChecked(Fit);
            F.Open(Name);
            const TBitmap32& W = F.Editor->GetWorkingBitmap();
            ASSERT_EQ(W.Width(), C.Swapped ? kH : kW);
            ASSERT_EQ(W.Height(), C.Swapped ? kW : kH);
            EXPECT_TRUE(Near(QuadrantColor(W, C.TopLeftTo[0], C.TopLeftTo[1]), kQuadrant[0][0]));
            EXPECT_TRUE(Near(QuadrantColor(W, C.TopRightTo[0], C.TopRightTo[1]), kQuadrant[0][1]));
            // The view shows the same upright picture (fitted or 1:1: it is smaller than the view).
            const TBitmap32& V = F.Editor->View->Bitmap();
            ASSERT_EQ(V.Width(), W.Width());
            ASSERT_EQ(V.Height(), W.Height());
            EXPECT_TRUE(Near(QuadrantColor(V, C.TopLeftTo[0], C.TopLeftTo[1]), kQuadrant[0][0]));
            EXPECT_EQ(F.Editor->StatusPanels[1]->text(), QStringLiteral("%1 * %2").arg(W.Width()).arg(W.Height()));
            EXPECT_FALSE(F.Editor->Modified());
        }
    }
}

TEST(EditorPhoto, ATurnedPhotoLargerThanTheViewIsFittedUpright)
{
    PhotoFixture F;
    TBitmap32 Big(1600, 1000);
    Big.Clear(0xFF204060u);
    F.AddPhoto("big.jpg", PhotoJpeg(Big, CameraExif(false, 6), {}, {}));
    F.Editor->Actions.tbScaleFit->setChecked(true);
    F.Open("big.jpg");
    EXPECT_EQ(F.Editor->GetWorkingBitmap().Width(), 1000);
    EXPECT_EQ(F.Editor->GetWorkingBitmap().Height(), 1600);
    const TBitmap32& V = F.Editor->View->Bitmap();
    // Portrait in the view, shrunk to its height.
    EXPECT_LT(V.Width(), V.Height());
    EXPECT_LE(V.Height(), F.Editor->View->viewport()->height());
    EXPECT_TRUE(Near(V.Pixel(V.Width() / 2, V.Height() / 2), 0xFF204060u));
}

namespace {

Bytes ReadAll(const QString& Path)
{
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Path.toStdString();
    const QByteArray A = F.readAll();
    return Bytes(A.begin(), A.end());
}

} // namespace

TEST(EditorPhoto, SavingATurnedPhotoKeepsItsCameraDataProfileAndXmpUpright)
{
    PhotoFixture F;
    const Bytes Icc = IccProfile(90000);
    TExifLayout L;
    const Bytes Exif = CameraExif(false, 6, &L, kW, kH);
    const Bytes Thumb(Exif.begin() + L.Thumb, Exif.begin() + L.Thumb + L.ThumbSize);
    F.AddPhoto("camera.jpg", PhotoJpeg(Quadrants(), Exif, Icc, XmpPacket(6)));
    F.Open("camera.jpg");
    TFEditor& E = *F.Editor;
    ASSERT_EQ(E.GetWorkingBitmap().Width(), kH);
    E.Actions.tbInvert->trigger();
    // Save over the file (Yes to the overwrite question).
    F.Prompts.MessageAnswers = {TMsgResult::Yes};
    ASSERT_TRUE(E.SaveToFile(F.Dir + "camera.jpg"));
    EXPECT_FALSE(E.Modified());
    EXPECT_EQ(F.Prompts.Count("message"), 1); // the question only: nothing was left out

    const Bytes Saved = ReadAll(F.Dir + "camera.jpg");
    const TFoundMetadata M = FindMetadata(Saved);
    ASSERT_TRUE(M.Exif.has_value());
    TTiffReader R(*M.Exif);
    EXPECT_EQ(R.Text(R.Ifd0(), 0x010F), kMake);
    EXPECT_EQ(R.Tag(R.Ifd0(), 0x0112)->Value, 1u);
    const auto ExifIfd = R.Tag(R.Ifd0(), 0x8769);
    ASSERT_TRUE(ExifIfd.has_value());
    EXPECT_EQ(R.Text(ExifIfd->Value, 0x9003), kDateTaken);
    // The pixel size is the upright picture's.
    EXPECT_EQ(R.Tag(ExifIfd->Value, 0xA002)->Value, uint32_t(kH));
    EXPECT_EQ(R.Tag(ExifIfd->Value, 0xA003)->Value, uint32_t(kW));
    EXPECT_EQ(R.NextIfd(R.Ifd0()), 0u);
    EXPECT_TRUE(std::search(Saved.begin(), Saved.end(), Thumb.begin(), Thumb.end()) == Saved.end());
    EXPECT_EQ(M.Icc, Icc);
    ASSERT_TRUE(M.Xmp.has_value());
    EXPECT_NE(M.Xmp->find("tiff:Orientation=\"1\""), std::string::npos);
    EXPECT_NE(M.Xmp->find("harbour"), std::string::npos);

    // Opened again it is upright as saved, not turned a second time.
    E.LoadItem(nullptr);
    F.Open("camera.jpg");
    EXPECT_EQ(E.GetWorkingBitmap().Width(), kH);
    EXPECT_EQ(E.GetWorkingBitmap().Height(), kW);

    // Save As PNG carries the profile, EXIF and XMP too.
    F.Prompts.FileAnswers = {F.Dir + "camera.png"};
    ASSERT_TRUE(E.SaveAs());
    const Bytes Png = ReadAll(F.Dir + "camera.png");
    for (const char* Chunk : {"iCCP", "eXIf", "iTXt"})
        EXPECT_NE(std::search(Png.begin(), Png.end(), Chunk, Chunk + 4), Png.end()) << Chunk;
}

TEST(EditorPhoto, UnreadableExifIsLeftOutTheRestKeptAndTheUserTold)
{
    PhotoFixture F;
    const Bytes Icc = IccProfile(5000);
    Bytes Exif = CameraExif(true, 6);
    Exif[4] = 0xFF; // IFD0 far past the end
    F.AddPhoto("broken.jpg", PhotoJpeg(Quadrants(), Exif, Icc, XmpPacket(1)));
    F.Open("broken.jpg");
    TFEditor& E = *F.Editor;
    E.Actions.tbGrayscale->trigger();
    F.Prompts.FileAnswers = {F.Dir + "saved.jpg"};
    ASSERT_TRUE(E.SaveAs());
    ASSERT_FALSE(F.Prompts.Prompts.empty());
    const auto& Told = F.Prompts.Prompts.back();
    EXPECT_EQ(Told.Kind, "message");
    EXPECT_EQ(Told.Icon, TMsgIcon::Information);
    EXPECT_TRUE(Told.Text.contains("saved.jpg"));
    EXPECT_TRUE(Told.Text.contains("EXIF"));
    const TFoundMetadata M = FindMetadata(ReadAll(F.Dir + "saved.jpg"));
    EXPECT_FALSE(M.Exif.has_value());
    EXPECT_EQ(M.Icc, Icc);
    EXPECT_TRUE(M.Xmp.has_value());
    EXPECT_FALSE(E.Modified());
    auto BackLoaded = LoadImageFile(F.Dir + "saved.jpg", ifJPEG);
    ASSERT_TRUE(BackLoaded.Ok()) << BackLoaded.Error().FullText().toStdString();
    const std::unique_ptr<TBitmap32> Back = std::move(BackLoaded).Value();
    EXPECT_EQ(Back->Width(), kW);
    EXPECT_EQ(Back->Height(), kH);
}

TEST(EditorPhoto, WithExifRotationOffThePhotoIsEditedAsStoredAndKeepsItsOrientation)
{
    PhotoFixture F;
    TCoreSettings Settings = F.Core->CoreSettings();
    Settings.Viewer.UseEXIFRotation = false;
    F.Core->ApplySettings(Settings);
    F.AddPhoto("stored.jpg", PhotoJpeg(Quadrants(), CameraExif(true, 6), {}, XmpPacket(6)));
    F.Open("stored.jpg");
    TFEditor& E = *F.Editor;
    EXPECT_EQ(E.GetWorkingBitmap().Width(), kW);
    EXPECT_EQ(E.GetWorkingBitmap().Height(), kH);
    E.Actions.tbInvert->trigger();
    F.Prompts.FileAnswers = {F.Dir + "stored2.jpg"};
    ASSERT_TRUE(E.SaveAs());
    const TFoundMetadata M = FindMetadata(ReadAll(F.Dir + "stored2.jpg"));
    ASSERT_TRUE(M.Exif.has_value());
    TTiffReader R(*M.Exif);
    EXPECT_EQ(R.Tag(R.Ifd0(), 0x0112)->Value, 6u);
    EXPECT_EQ(R.Text(R.Ifd0(), 0x010F), kMake);
    ASSERT_TRUE(M.Xmp.has_value());
    EXPECT_NE(M.Xmp->find("tiff:Orientation=\"6\""), std::string::npos);
}

// A name that is not UTF-8 is opened by its own bytes: the photo shows upright and its save keeps
// the camera data, as for any other name.
TEST(EditorPhoto, APhotoWhoseNameIsNotUtf8OpensUprightAndKeepsItsCameraData)
{
    PhotoFixture F;
    const QString Name = QStringLiteral("odd") + DecodeFileName("\xff\xfe", 2) + QStringLiteral(".jpg");
    const Bytes Jpeg = PhotoJpeg(Quadrants(), CameraExif(false, 6), {}, {});
    ASSERT_TRUE(SaveFileBytes(F.Dir + Name, reinterpret_cast<const char*>(Jpeg.data()), Jpeg.size()));
    F.Core->LoadFolder(F.Dir);
    ASSERT_TRUE(F.WaitIdle());
    F.Open(Name);
    TFEditor& E = *F.Editor;
    ASSERT_EQ(E.GetWorkingBitmap().Width(), kH);
    ASSERT_EQ(E.GetWorkingBitmap().Height(), kW);
    E.Actions.tbInvert->trigger();
    F.Prompts.MessageAnswers = {TMsgResult::Yes};
    const bool Saved = E.SaveToFile(F.Dir + Name);
    QFile Back;
    const bool Opened = OpenForRead(Back, F.Dir + Name);
    const QByteArray Written = Opened ? Back.readAll() : QByteArray();
    Back.close();
    ::unlink(NativePath(F.Dir + Name).c_str());
    ASSERT_TRUE(Saved);
    ASSERT_TRUE(Opened);
    const TFoundMetadata M = FindMetadata(Bytes(Written.begin(), Written.end()));
    ASSERT_TRUE(M.Exif.has_value());
    TTiffReader R(*M.Exif);
    EXPECT_EQ(R.Text(R.Ifd0(), 0x010F), kMake);
    EXPECT_EQ(R.Tag(R.Ifd0(), 0x0112)->Value, 1u);
}

// An edited PNG keeps its colour profile, EXIF (orientation as stored), XMP and text chunks.
TEST(EditorPhoto, AnEditedPngKeepsItsProfileExifXmpAndText)
{
    PhotoFixture F;
    TJpegMetadata Source;
    Source.Exif = CameraExif(false, 6);
    Source.IccProfile = IccProfile(4000);
    const std::string Xmp = XmpPacket(6);
    Source.Xmp.assign(Xmp.begin(), Xmp.end());
    Source.KeepOrientation = true;
    for (const std::string& Text : {std::string("tEXt") + "Title" + '\0' + "Harbour at dawn",
                                    std::string("iTXt") + "Author" + '\0' + '\0' + '\0' + '\0' + '\0' + "Ann"})
        Source.PngText.emplace_back(Text.begin(), Text.end());
    TMetadataKept Kept;
    ASSERT_TRUE(SaveImageFileWithMetadata(Quadrants(), F.Dir + "meta.png", Source, Kept));
    F.Core->LoadFolder(F.Dir);
    ASSERT_TRUE(F.WaitIdle());
    F.Open("meta.png");
    TFEditor& E = *F.Editor;
    ASSERT_EQ(E.GetWorkingBitmap().Width(), kW);
    E.Actions.tbInvert->trigger();
    F.Prompts.MessageAnswers = {TMsgResult::Yes};
    ASSERT_TRUE(E.SaveToFile(F.Dir + "meta.png"));
    EXPECT_FALSE(E.Modified());
    TJpegMetadata Saved;
    ASSERT_TRUE(ReadPngMetadataFile(F.Dir + "meta.png", Saved));
    EXPECT_EQ(Saved.IccProfile, Source.IccProfile);
    ASSERT_FALSE(Saved.Exif.empty());
    TTiffReader R(Saved.Exif);
    EXPECT_EQ(R.Text(R.Ifd0(), 0x010F), kMake);
    EXPECT_EQ(R.Tag(R.Ifd0(), 0x0112)->Value, 6u);
    EXPECT_NE(std::string(Saved.Xmp.begin(), Saved.Xmp.end()).find("harbour"), std::string::npos);
    EXPECT_EQ(Saved.PngText, Source.PngText);
}

// Text chunks written after the pixel data (as some programs do) are kept as well.
TEST(EditorPhoto, TextChunksAfterThePixelsAreReadToo)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.filePath("late.png");
    const TBitmap32 Picture = Quadrants();
    ASSERT_TRUE(SaveImageFile(&Picture, Path));
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    QByteArray Png = F.readAll();
    F.close();
    const qsizetype End = Png.lastIndexOf("IEND") - 4;
    ASSERT_GT(End, 8);
    // A tEXt chunk "Title" = "late" before IEND; the reader does not check its CRC.
    const QByteArray Data = QByteArray("tEXtTitle") + '\0' + "late";
    QByteArray Chunk;
    for (int Shift : {24, 16, 8, 0})
        Chunk.append(char((Data.size() - 4) >> Shift));
    Chunk += Data + QByteArray(4, '\0');
    Png.insert(End, Chunk);
    ASSERT_TRUE(SaveFileBytes(Path, Png.constData(), size_t(Png.size())));
    TJpegMetadata M;
    ASSERT_TRUE(ReadPngMetadataFile(Path, M));
    ASSERT_EQ(M.PngText.size(), 1u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(M.PngText[0].data()), qsizetype(M.PngText[0].size())), Data);
}
