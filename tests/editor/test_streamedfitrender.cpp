// Drawing a picture into the fitted view while it decodes: fed from a decoding thread in pieces of
// any size, the view gets exactly the pixels of a draw after the decode; a stop half-way or
// missing rows never hang and never claim a whole picture.
#include "StreamedFitRender.h"

#include "TBitmap32.h"
#include "editor_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

bool Same(const TBitmap32& A, const TBitmap32& B)
{
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           std::memcmp(A.Bits(), B.Bits(), size_t(A.Width()) * size_t(A.Height()) * 4) == 0;
}

TEST(StreamedFitRender, FedFromAnotherThreadGivesTheDrawnPixels)
{
    struct Case {
        int srcW, srcH, dstW, dstH, piece;
        TDrawMode mode;
    } cases[] = {
        {1200, 800, 300, 200, 2, TDrawMode::dmOpaque}, {801, 1203, 211, 317, 1, TDrawMode::dmOpaque},
        {640, 480, 639, 479, 16, TDrawMode::dmOpaque}, {300, 200, 900, 600, 3, TDrawMode::dmOpaque},
        {640, 480, 160, 120, 5, TDrawMode::dmBlend},
    };
    for (const Case& c : cases) {
        TBitmap32 picture = MakePicture(c.srcW, c.srcH, uint32_t(c.piece));
        picture.DrawMode = c.mode;
        picture.MasterAlpha = 200;
        picture.SetResampler(MakeResampler(TResamplerCode::Linear));
        TBitmap32 expected(c.dstW, c.dstH);
        expected.Clear(0xFF336699u);
        expected.Draw(expected.BoundsRect(), picture.BoundsRect(), picture);

        // The "decoder": fills rows of a bitmap that starts as another colour, piece by piece.
        TBitmap32 decoding(c.srcW, c.srcH);
        decoding.Clear(0xFFFF00FFu);
        decoding.DrawMode = c.mode;
        decoding.MasterAlpha = 200;
        TBitmap32 view(c.dstW, c.dstH);
        view.Clear(0xFF336699u);
        TStreamedFitRender render(view, decoding, TResamplerCode::Linear);
        std::thread decoder([&] {
            for (int y = 0; y < c.srcH; y += c.piece) {
                const int end = std::min(y + c.piece, c.srcH);
                std::copy_n(picture.ScanLine(y), size_t(c.srcW) * size_t(end - y), decoding.ScanLine(y));
                render.RowsReady(end);
            }
        });
        decoder.join();
        EXPECT_TRUE(render.Finish()) << c.srcW << "x" << c.srcH;
        EXPECT_TRUE(Same(view, expected)) << c.srcW << "x" << c.srcH << " piece " << c.piece;
    }
}

TEST(StreamedFitRender, StoppedOrShortNeverHangsNorClaimsTheWholePicture)
{
    const TBitmap32 picture = MakePicture(900, 600, 5);
    for (int rows : {0, 1, 300, 599}) {
        TBitmap32 view(300, 200);
        TStreamedFitRender render(view, picture, TResamplerCode::Linear);
        if (rows > 0)
            render.RowsReady(rows);
        EXPECT_FALSE(render.Finish()) << rows;
    }
    TBitmap32 view(300, 200);
    TStreamedFitRender render(view, picture, TResamplerCode::Linear);
    render.RowsReady(100);
    render.Cancel();
    render.RowsReady(600); // after a stop: ignored
    EXPECT_FALSE(render.Finish());
    // Destroyed without Finish or Cancel: the thread is stopped and joined.
    auto dropped = std::make_unique<TStreamedFitRender>(view, picture, TResamplerCode::Linear);
    dropped->RowsReady(50);
    dropped.reset();
}

} // namespace
