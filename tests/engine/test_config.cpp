/*
 * Exercises the settings file. TCoreSettings registers its fields as bindings on a TConfiguration,
 * which then reads or writes them in an INI file named by FileName. The tests check the number and
 * order of bindings, how each kind of value is parsed, that Save keeps the file's unrelated lines
 * and writes numbers independent of the locale, the errors for a missing name or missing bindings,
 * and how SanitizeSettings clamps out-of-range values.
 */
#include "ConfigurationManager.h"
#include "TIniFile.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>

namespace {

// dir is declared before path, s and c, so the temporary folder exists before the file is written
// and is removed only after the configuration is gone.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    TCoreSettings s;
    TConfiguration c;
    // Passing write as false leaves no file at all, for the missing-file case.
    explicit Fixture(const QByteArray& content, bool write = true)
    {
        path = dir.filePath("Vireldo.ini");
        if (write) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(content);
        }
        // Only registers and names the file; each test calls Load itself.
        s.RegisterSettings(c);
        c.FileName = path;
    }
};

} // namespace

TEST(TConfiguration, ThirtyFourBindingsInFileOrder)
{
    Fixture f("", false);
    // Bindings keep registration order, which is also the order the file is written in; Width is
    // at index 27.
    ASSERT_EQ(f.c.Items.size(), 34u);
    EXPECT_EQ(f.c.Items.front()->Section, "Viewer");
    EXPECT_EQ(f.c.Items.front()->Key, "ImageBackground");
    EXPECT_EQ(f.c.Items[27]->Key, "Width");
    EXPECT_EQ(f.c.Items.back()->Key, "MemCache.Preview");
    // A missing file gives every default and is created, whole, at save.
    ASSERT_TRUE(f.c.Load());
    EXPECT_EQ(f.s.Thumbnail.Width, 160);
    EXPECT_EQ(f.s.Thumbnail.Height, 140);
    EXPECT_EQ(f.s.Viewer.ThumbsBackground, 0xFFB6B2AAu);
    EXPECT_TRUE(f.s.Viewer.Wraparound);
    EXPECT_EQ(f.s.Scaling.Down.MinPercentage, 85);
    EXPECT_EQ(f.s.System.MemCache.Fullscreen, 100);
    EXPECT_GE(f.s.System.MaxScanThreads, 1);
    ASSERT_TRUE(f.c.Save());
    TIniFile ini(f.path);
    // Sections appear in the order of the bindings that first use them.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Viewer", "Tablet", "Acceleration", "Scaling", "Thumbnail", "System"}));
    EXPECT_EQ(ini.ReadString("Thumbnail", "Width", ""), "160");
    // Colours are saved as a dollar sign with eight hex digits, booleans as 1 or 0.
    EXPECT_EQ(ini.ReadString("Viewer", "ThumbsBackground", ""), "$FFB6B2AA");
    EXPECT_EQ(ini.ReadString("Viewer", "Wraparound", ""), "1");
    EXPECT_EQ(ini.ReadString("Scaling", "Up.Enabled", ""), "0");
}

TEST(TConfiguration, ReadRulesByKind)
{
    Fixture f("[Viewer]\nThumbsBackground=$FF000000\nImageBackground=255\nPreviewBackground=junk\n"
              "Wraparound=0\nColorizeGroups=7\nAutoSaveOrder=no\nStartupViewType=0x1\n"
              "[scaling]\ndown.minpercentage=300\nUp.Resampler=-1\nDoubling.MaxScale=abc\n"
              "[Thumbnail]\nWidth= 200 \n");
    ASSERT_TRUE(f.c.Load());
    EXPECT_EQ(f.s.Viewer.ThumbsBackground, 0xFF000000u);
    // A plain decimal colour is taken as its number: 255 becomes 0x000000FF.
    EXPECT_EQ(f.s.Viewer.ImageBackground, 0x000000FFu);
    EXPECT_EQ(f.s.Viewer.PreviewBackground, 0u); // bad colour keeps the default
    EXPECT_FALSE(f.s.Viewer.Wraparound);
    // Any nonzero number reads as true.
    EXPECT_TRUE(f.s.Viewer.ColorizeGroups);
    EXPECT_TRUE(f.s.Viewer.AutoSaveOrder); // not a number: default
    // The 0x prefix is accepted: "0x1" gives 1.
    EXPECT_EQ(f.s.Viewer.StartupViewType, 1);
    // 300 is 256 + 44, so only 44 survives in eight bits.
    EXPECT_EQ(f.s.Scaling.Down.MinPercentage, 44); // low 8 bits of 300
    // -1 truncated to eight bits is 255.
    EXPECT_EQ(f.s.Scaling.Up.Resampler, 255);
    // abc is not a number, so the binding keeps its default.
    EXPECT_EQ(f.s.Scaling.Doubling.MaxScale, 2);
    // Surrounding spaces are trimmed.
    EXPECT_EQ(f.s.Thumbnail.Width, 200);
    EXPECT_EQ(f.s.Thumbnail.Height, 140);
}

TEST(TConfiguration, SaveKeepsOtherKeysAndUsesDotWhateverTheLocale)
{
    Fixture f("; user notes\n[Custom]\nmine=1\n[Thumbnail]\nExtra=x\nWidth=170\n");
    ASSERT_TRUE(f.c.Load());
    f.s.Thumbnail.Height = 99;
    f.s.Scaling.Down.MinPercentage = 7;
    // The German locale uses a decimal comma; the saved file must still be readable back as
    // numbers.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    ASSERT_TRUE(f.c.Save());
    QLocale::setDefault(QLocale::c());
    // Restores "C" instead of old, because the string setlocale returned may be overwritten by the
    // next call. When old is null the German locale was unavailable and nothing changed.
    if (old)
        std::setlocale(LC_NUMERIC, "C");
    QFile file(f.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The earlier text survives byte for byte as a prefix; changed values come after it.
    EXPECT_TRUE(text.startsWith("; user notes\n[Custom]\nmine=1\n[Thumbnail]\nExtra=x\nWidth=170\n"));
    TIniFile ini(f.path);
    EXPECT_EQ(ini.ReadInteger("Thumbnail", "Height", 0), 99);
    EXPECT_EQ(ini.ReadInteger("Scaling", "Down.MinPercentage", 0), 7);
}

TEST(TConfiguration, LoadNeedsNameAndBindings)
{
    TConfiguration empty;
    // The missing name is reported before anything else is checked.
    EXPECT_EQ(empty.Load().Error().Message, "No settings file name");
    empty.FileName = "/nonexistent/x.ini";
    // With a name but no bindings, Load fails before the file is opened, so the nonexistent path
    // is never reached.
    EXPECT_EQ(empty.Load().Error().Message, "No settings to read");
    TCoreSettings s;
    TConfiguration noName;
    s.RegisterSettings(noName);
    EXPECT_EQ(noName.Load().Error().Message, "No settings file name");
    EXPECT_EQ(noName.Save().Error().Message, "No settings file name");
}

TEST(TCoreSettings, SanitizeClampsWorkersAndSizes)
{
    // Threads are clamped to 1 through 17, width to at least 40, height to at least 60, and the
    // cache to 0 through 65535. For example, {-5, 0, -1, -1} becomes {1, 40, 60, 0}, while 41 and
    // 61 are left as they are.
    struct Case {
        int threads, width, height, mem;
        int wantThreads, wantWidth, wantHeight, wantMem;
    } cases[] = {
        {0, 160, 140, 100, 1, 160, 140, 100},
        {-5, 0, -1, -1, 1, 40, 60, 0},
        {100, 20, 30, 70000, 17, 40, 60, 65535},
        {17, 41, 61, 4096, 17, 41, 61, 4096},
    };
    for (const Case& c : cases) {
        TCoreSettings s;
        s.System.MaxScanThreads = c.threads;
        s.Thumbnail.Width = c.width;
        s.Thumbnail.Height = c.height;
        s.System.MemCache.Fullscreen = c.mem;
        s.SanitizeSettings();
        EXPECT_EQ(s.System.MaxScanThreads, c.wantThreads);
        EXPECT_EQ(s.Thumbnail.Width, c.wantWidth);
        EXPECT_EQ(s.Thumbnail.Height, c.wantHeight);
        EXPECT_EQ(s.System.MemCache.Fullscreen, c.wantMem);
        // Whatever the input, the derived box sizes stay positive.
        EXPECT_GT(s.Thumbnail.BoxWidth(), 0);
        EXPECT_GT(s.Thumbnail.BoxHeight(), 0);
    }
}
