/*
 * Tests TCanvas32, which renders Qt text into a TBitmap32. A global gtest environment creates the
 * QGuiApplication that fonts need before any test runs. The tests check that text stays inside its
 * rectangle, raises OnChange once, and writes its colours in the bitmap's channel order; they also
 * check measuring, eliding, and drawing onto an empty bitmap.
 */
#include "TBitmap32.h"
#include "TCanvas32.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>

namespace {

// Fonts need an application object; one for the whole program, gone before exit.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // An application that already exists is reused and not owned, so TearDown then destroys
        // nothing.
        if (!QGuiApplication::instance())
            app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    // argc and argv are stored as members because Qt requires both to stay valid for the whole
    // lifetime of the application object.
    char name_[11] = "gr32_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// gtest owns the environment.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The check is in a void helper because ASSERT_* can only be used in functions that return void.
void EnsureApp() { ASSERT_NE(QGuiApplication::instance(), nullptr); }

// Counts pixels that differ from background, either inside r (inside true) or outside it.
int CountDifferent(const TBitmap32& b, const TRect& r, TColor32 background, bool inside)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (r.Contains(x, y) == inside && b.Pixel(x, y) != background)
                ++n;
    return n;
}

} // namespace

TEST(TCanvas32, TextDrawsInsideItsRectOnly)
{
    EnsureApp();
    TBitmap32 b(120, 40);
    TCanvas32 canvas(b);
    canvas.Font = QFont("DejaVu Sans", 12);
    struct Case {
        const char* text;
        TRect rect;
        int flags;
    };
    // The last two cases are longer than their rectangles: clipping must hold them in.
    const Case cases[] = {
        {"Wq!Xj", TRect{10, 5, 110, 35}, Qt::AlignCenter | Qt::TextSingleLine},
        {"left", TRect{0, 0, 60, 20}, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine},
        {"A very long caption that cannot fit", TRect{20, 10, 70, 30}, Qt::AlignCenter | Qt::TextSingleLine},
        {"MMMMMMMMMMMMMMMMMMMM", TRect{30, 12, 60, 18}, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
    };
    for (const Case& c : cases) {
        b.Clear(0xFF204060u);
        int changes = 0;
        b.OnChange = [&] { ++changes; };
        canvas.TextRect(c.rect, c.text, 0xFFFFFFFFu, c.flags);
        b.OnChange = nullptr;
        // More than 5 changed pixels inside proves something was drawn, and none outside proves
        // the clipping held; the notice must come exactly once per TextRect call.
        EXPECT_GT(CountDifferent(b, c.rect, 0xFF204060u, true), 5) << c.text;
        EXPECT_EQ(CountDifferent(b, c.rect, 0xFF204060u, false), 0) << c.text;
        EXPECT_EQ(changes, 1);
    }
    // The pixels land in the bitmap's own buffer, in its colour order: white text gives grey
    // levels, red text only red.
    b.Clear(clBlack32);
    // With green and blue at zero everywhere, the antialiased edges only scale the red channel, so
    // any other channel order would show up here.
    canvas.TextRect(b.BoundsRect(), "Red", 0xFFFF0000u, Qt::AlignCenter);
    bool sawRed = false;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor32 p = b.Pixel(x, y);
            EXPECT_EQ(GreenComponent(p), 0);
            EXPECT_EQ(BlueComponent(p), 0);
            sawRed = sawRed || RedComponent(p) > 200;
        }
    EXPECT_TRUE(sawRed);
}

TEST(TCanvas32, MeasuresAndElides)
{
    EnsureApp();
    TBitmap32 b(10, 10);
    TCanvas32 canvas(b);
    canvas.Font = QFont("DejaVu Sans", 10);
    const int w1 = canvas.TextWidth("abc");
    const int w2 = canvas.TextWidth("abcabc");
    EXPECT_GT(w1, 0);
    // The tolerance of 2 allows for rounding in the per-string widths.
    EXPECT_NEAR(w2, 2 * w1, 2);
    EXPECT_EQ(canvas.TextWidth(""), 0);
    EXPECT_GT(canvas.TextHeight("Wq!Xj"), 8);
    // Font is a public QFont that is changed in place, and the next measurement picks up the new
    // pixel size.
    canvas.Font.setPixelSize(30);
    EXPECT_GT(canvas.TextHeight("Wq!Xj"), 30);

    const QString name = "a_rather_long_file_name_for_a_thumbnail.jpg";
    // The shortened text must fit within 80 pixels and end in an ellipsis (U+2026); text that
    // already fits comes back unchanged.
    const QString cut = canvas.ElideRight(name, 80);
    EXPECT_LE(canvas.TextWidth(cut), 80);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_EQ(canvas.ElideRight("ok", 500), "ok");
    // Nothing to draw on an empty bitmap: no crash, no write.
    TBitmap32 empty;
    TCanvas32(empty).TextRect(TRect{0, 0, 10, 10}, "x", clWhite32, Qt::AlignLeft);
}
