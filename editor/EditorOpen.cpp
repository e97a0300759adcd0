// The editor's open on the image loader's worker.
#include "EditorOpen.h"

#include "FittedLoading.h"
#include "ImageFiles.h"
#include "JpegCodec.h"
#include "FileNameCodec.h"
#include "NativeFile.h"
#include "PngMetadata.h"
#include "ParallelRows.h"
#include "StreamedFitRender.h"

#include <QFile>

#include <string>

namespace {

// The EXIF orientation of a JPEG file (-1 when it has none or cannot be read).
TExifOrientation ExifOrientationOfFile(const QString& Path)
{
    QFile F;
    if (!OpenForRead(F, Path))
        return -1;
    return ReadExifOrientation(F.read(64 * 1024));
}

// The fitted size of a W x H picture in Box, never enlarged (as the window's view sizes it).
TPoint FittedSize(int W, int H, TPoint Box)
{
    return FitSize(TPoint{W, H}, TPoint{std::max(Box.X, 1), std::max(Box.Y, 1)}, 0);
}

// The JPEG decoded into Bitmap; when Fitted is given, drawn into it from its rows as they decode
// (FittedDrawn tells whether all of it was). The decoder's message in Error on failure.
bool DecodeJpegDrawingFitted(const QString& FileName, TBitmap32& Bitmap, TBitmap32* Fitted, TPoint Box,
                             bool& FittedDrawn, QString& Error)
{
    FittedDrawn = false;
    std::unique_ptr<TStreamedFitRender> Render;
    bool Started = false;
    TJpegDecodeOptions Options; // the whole picture, as LoadImageFile decodes it
    Options.RowsDone = [&](int Rows) {
        if (Rows < 0) {
            if (Render)
                Render->Cancel();
            return;
        }
        if (!Started) {
            Started = true;
            if (!Fitted)
                return;
            const TPoint Size = FittedSize(Bitmap.Width(), Bitmap.Height(), Box);
            // A picture shown at its own size is a plain copy, made by the window.
            if (Size.X == Bitmap.Width() && Size.Y == Bitmap.Height())
                return;
            Fitted->SetSize(Size.X, Size.Y);
            Fitted->Clear(0xFF000000u);
            Render = std::make_unique<TStreamedFitRender>(*Fitted, Bitmap, TResamplerCode::Linear);
        }
        if (Render)
            Render->RowsReady(Rows);
    };
    std::string Message;
    bool Ok = false;
    try {
        const TStatus Decoded = JpegDecodeFile(NativePath(FileName), Options, Bitmap);
        Ok = Decoded.Ok();
        if (!Ok)
            Message = Decoded.Error().Message.toStdString();
    } catch (const std::exception& E) {
        Message = E.what();
        Ok = false;
    }
    if (Render) {
        FittedDrawn = Ok && Render->Finish();
        Render.reset();
    }
    if (!FittedDrawn && Fitted)
        *Fitted = TBitmap32();
    if (!Ok)
        Error = QString::fromLocal8Bit(Message.c_str());
    return Ok;
}

} // namespace

TLoadedImage DecodeForEditing(const TEditorOpenRequest& R, TEditorOpened& Out, const std::function<bool()>& Superseded)
{
    TLoadedImage Result;
    Result.DecodedOn = std::this_thread::get_id();
    Result.Format = R.Format;
    auto Stopped = [&] { return Superseded && Superseded(); };
    if (Stopped())
        return Result;

    // A camera's photo is edited upright, as the grid and the viewer show it; a turned one is not
    // drawn while it decodes (its rows are not the view's rows).
    const bool IsJpeg = R.Format == ifJPEG;
    Out.Orientation = IsJpeg && R.UseExifRotation ? ExifOrientationOfFile(R.FileName) : -1;
    const bool HasMetadata = IsJpeg              ? ReadJpegMetadataFile(R.FileName, Out.Metadata)
                             : R.Format == ifPNG ? ReadPngMetadataFile(R.FileName, Out.Metadata)
                                                 : false;
    if (!HasMetadata)
        Out.Metadata = TJpegMetadata();
    const bool Turned = Out.Orientation >= 2 && Out.Orientation <= 8;
    const bool FitView = R.FitBox.X > 0 && R.FitBox.Y > 0;

    QString Error;
    std::unique_ptr<TBitmap32> Picture;
    auto Reuse = R.Reuse ? std::make_unique<TBitmap32>(std::move(*R.Reuse)) : nullptr;
    if (IsJpeg && JpegSupported) {
        Picture = Reuse ? std::move(Reuse) : std::make_unique<TBitmap32>();
        if (!DecodeJpegDrawingFitted(R.FileName, *Picture, FitView && !Turned ? &Out.Fitted : nullptr, R.FitBox,
                                     Out.FittedDrawn, Error))
            Picture.reset();
    } else {
        TResult<std::unique_ptr<TBitmap32>> Loaded = LoadImageFile(R.FileName, R.Format, std::move(Reuse));
        if (Loaded)
            Picture = std::move(Loaded).Value();
        else
            Error = Loaded.Error().FullText();
    }
    if (!Picture || Picture->Empty()) {
        Result.State = TImageLoadState::Failed;
        Out.Fitted = TBitmap32();
        Out.FittedDrawn = false;
        Result.ErrorText = Stopped() ? QString()
                           : Error.isEmpty() ? QStringLiteral("The picture could not be decoded")
                                             : Error;
        return Result;
    }
    if (Turned)
        ApplyOrientation(*Picture, Out.Orientation);
    Picture->OnChange = nullptr;
    SetBitmapResampler(Picture.get(), 2);
    if (Stopped())
        return Result;

    // Not drawn while decoding: drawn now, as the window would draw it.
    if (FitView && !Out.FittedDrawn) {
        const TPoint Size = FittedSize(Picture->Width(), Picture->Height(), R.FitBox);
        if (Size.X != Picture->Width() || Size.Y != Picture->Height()) {
            Out.Fitted.SetSize(Size.X, Size.Y);
            Out.Fitted.Clear(0xFF000000u);
            StretchOverBanded(Out.Fitted, *Picture);
            Out.FittedDrawn = true;
        }
    }
    Result.Width = Picture->Width();
    Result.Height = Picture->Height();
    Result.Bitmap = std::move(Picture);
    Result.State = TImageLoadState::Loaded;
    return Result;
}
