/*
 * Binds INI keys to fields of the settings structures and moves values between the file and those
 * fields. Each Add call stores the field's address with its section, key and kind. Load and Save
 * walk that list in order and cast the address back by kind. TCoreSettings registers its own
 * members, so it must outlive any configuration they are added to. The sequence is: construct
 * (defaults, including the processor count), RegisterSettings, Load, SanitizeSettings, and Save at
 * shut-down.
 */
#include "ConfigurationManager.h"

#include "TIniFile.h"

#include <QFile>

#include <algorithm>
#include <thread>

// Only the field's address is stored, so the field must stay alive and in place for as long as
// Load or Save may run.
void TConfiguration::AddBoolean(const QString& section, const QString& key, bool& field)
{
    Items.push_back(std::make_unique<TConfigItem>(TConfigItem{section, key, TConfigKind::Boolean, &field}));
}

void TConfiguration::AddByte(const QString& section, const QString& key, uint8_t& field)
{
    Items.push_back(std::make_unique<TConfigItem>(TConfigItem{section, key, TConfigKind::Byte, &field}));
}

void TConfiguration::AddInteger(const QString& section, const QString& key, int32_t& field)
{
    Items.push_back(std::make_unique<TConfigItem>(TConfigItem{section, key, TConfigKind::Integer, &field}));
}

void TConfiguration::AddColor(const QString& section, const QString& key, TColor32& field)
{
    Items.push_back(std::make_unique<TConfigItem>(TConfigItem{section, key, TConfigKind::Color, &field}));
}

TStatus TConfiguration::Load()
{
    if (FileName.isEmpty())
        return TError{QStringLiteral("No settings file name"), {}, {}};
    // Both checks come before the file is touched, so neither failure changes any field.
    if (Items.empty())
        return TError{QStringLiteral("No settings to read"), {}, {}};
    // The INI reader takes a file it cannot open for an empty one; here that must be told apart.
    if (QFile file(FileName); file.exists()) {
        // An existing file that cannot be opened is an error carrying the system's reason. A
        // missing file skips this block, and each binding then keeps its current value as the
        // default.
        if (!file.open(QIODevice::ReadOnly))
            return TError{QStringLiteral("Cannot read %1: %2").arg(FileName, file.errorString()), file.errorString(),
                          {}};
        // A file with NUL bytes is no settings file (a picture given to -c by mistake): it is
        // not read as one, so it is not written over at close either.
        const QByteArray bytes = file.readAll();
        // UTF-16 text holds a zero byte for each ASCII character, so a file starting with either
        // byte-order mark is exempt from the NUL test.
        const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
        if (!utf16 && bytes.contains('\0')) {
            const QString cause = QStringLiteral("it is not a text file");
            return TError{QStringLiteral("Cannot read %1: %2").arg(FileName, cause), cause, {}};
        }
    }
    const TIniFile ini(FileName);
    // Each read passes the field's current value as the default, so a key absent from the file
    // leaves the field unchanged.
    for (const auto& item : Items) {
        switch (item->Kind) {
        case TConfigKind::Boolean: {
            auto* f = static_cast<bool*>(item->Value);
            *f = ini.ReadBool(item->Section, item->Key, *f);
            break;
        }
        // Only the low eight bits of the stored integer are kept: 300 becomes 44 and -1 becomes
        // 255.
        case TConfigKind::Byte: {
            auto* f = static_cast<uint8_t*>(item->Value);
            *f = static_cast<uint8_t>(ini.ReadInteger(item->Section, item->Key, *f) & 0xFF);
            break;
        }
        case TConfigKind::Integer: {
            auto* f = static_cast<int32_t*>(item->Value);
            *f = ini.ReadInteger(item->Section, item->Key, *f);
            break;
        }
        case TConfigKind::Color: {
            // Text that is not a number keeps the default rather than stopping start-up.
            auto* f = static_cast<TColor32*>(item->Value);
            *f = ini.ReadColor(item->Section, item->Key, *f);
            break;
        }
        }
    }
    return {};
}

TStatus TConfiguration::Save()
{
    if (FileName.isEmpty())
        return TError{QStringLiteral("No settings file name"), {}, {}};
    // Save does not require bindings; with none, nothing is set before UpdateFile runs. Keys are
    // written in registration order.
    TIniFile ini(FileName);
    for (const auto& item : Items) {
        switch (item->Kind) {
        case TConfigKind::Boolean:
            ini.WriteBool(item->Section, item->Key, *static_cast<bool*>(item->Value));
            break;
        case TConfigKind::Byte:
            // A byte is written widened to an integer, which Load reads back and masks.
            ini.WriteInteger(item->Section, item->Key, *static_cast<uint8_t*>(item->Value));
            break;
        case TConfigKind::Integer:
            ini.WriteInteger(item->Section, item->Key, *static_cast<int32_t*>(item->Value));
            break;
        case TConfigKind::Color:
            ini.WriteColor(item->Section, item->Key, *static_cast<TColor32*>(item->Value));
            break;
        }
    }
    // The outcome of the write is UpdateFile's status; nothing before it reports a failure.
    return ini.UpdateFile();
}

TCoreSettings::TCoreSettings()
{
    // hardware_concurrency returns 0 when the count is unknown, which counts as 1. The result is
    // clamped to 1..17, so 32 processors give 17. Load uses this as the default when the file has
    // no value.
    const unsigned n = std::thread::hardware_concurrency();
    System.MaxScanThreads = std::clamp(int(n == 0 ? 1 : n), kMinScanThreads, kMaxScanThreads);
}

// Byte settings are bound to uint8_t fields, so they are masked on load. A TConfiguration holding
// these bindings must not outlive this object.
void TCoreSettings::RegisterSettings(TConfiguration& c)
{
    c.AddColor("Viewer", "ImageBackground", Viewer.ImageBackground);
    c.AddColor("Viewer", "PreviewBackground", Viewer.PreviewBackground);
    c.AddColor("Viewer", "ThumbsBackground", Viewer.ThumbsBackground);
    c.AddBoolean("Viewer", "Wraparound", Viewer.Wraparound);
    c.AddBoolean("Viewer", "ColorizeGroups", Viewer.ColorizeGroups);
    c.AddBoolean("Viewer", "AutoSaveOrder", Viewer.AutoSaveOrder);
    c.AddInteger("Viewer", "StartupViewType", Viewer.StartupViewType);
    c.AddBoolean("Viewer", "UseEXIFRotation", Viewer.UseEXIFRotation);
    c.AddBoolean("Tablet", "Gestures", Tablet.Gestures);
    c.AddBoolean("Tablet", "Enlarge", Tablet.Enlarge);
    c.AddBoolean("Tablet", "AutoRotate", Tablet.AutoRotate);
    c.AddBoolean("Tablet", "RotateRight", Tablet.RotateRight);
    c.AddBoolean("Tablet", "DisableScreenRotation", Tablet.DisableScreenRotation);
    c.AddBoolean("Acceleration", "Enabled", Acceleration.Enabled);
    c.AddInteger("Acceleration", "Quality.Upscale", Acceleration.Quality.Upscale);
    c.AddInteger("Acceleration", "Quality.Downscale", Acceleration.Quality.Downscale);
    c.AddInteger("Acceleration", "Quality.Doubling", Acceleration.Quality.Doubling);
    c.AddByte("Scaling", "Preview.Resampler", Scaling.Preview.Resampler);
    c.AddBoolean("Scaling", "Up.Enabled", Scaling.Up.Enabled);
    c.AddByte("Scaling", "Up.Resampler", Scaling.Up.Resampler);
    c.AddBoolean("Scaling", "Doubling.Enabled", Scaling.Doubling.Enabled);
    c.AddByte("Scaling", "Doubling.Resampler", Scaling.Doubling.Resampler);
    c.AddInteger("Scaling", "Doubling.MaxScale", Scaling.Doubling.MaxScale);
    c.AddInteger("Scaling", "Doubling.MaxScaleAnim", Scaling.Doubling.MaxScaleAnim);
    c.AddByte("Scaling", "Down.Resampler", Scaling.Down.Resampler);
    c.AddByte("Scaling", "Down.MinPercentage", Scaling.Down.MinPercentage);
    c.AddByte("Thumbnail", "Resampler", Thumbnail.Resampler);
    c.AddInteger("Thumbnail", "Width", Thumbnail.Width);
    c.AddInteger("Thumbnail", "Height", Thumbnail.Height);
    c.AddBoolean("Thumbnail", "Sharpen", Thumbnail.Sharpen);
    c.AddByte("Thumbnail", "CaptionStyle", Thumbnail.CaptionStyle);
    c.AddInteger("System", "MaxScanThreads", System.MaxScanThreads);
    c.AddInteger("System", "MemCache.Fullscreen", System.MemCache.Fullscreen);
    c.AddInteger("System", "MemCache.Preview", System.MemCache.Preview);
}

void TCoreSettings::SanitizeSettings()
{
    // A stored scan-thread count of 0 becomes 1. A thumbnail width of 20 becomes 40, so BoxWidth
    // is 32, and the minimum height of 60 keeps BoxHeight at 34 or more. A memory cache of -5
    // becomes 0.
    System.MaxScanThreads = std::clamp(System.MaxScanThreads, kMinScanThreads, kMaxScanThreads);
    Thumbnail.Width = std::max(Thumbnail.Width, int32_t(kMinThumbWidth));
    Thumbnail.Height = std::max(Thumbnail.Height, int32_t(kMinThumbHeight));
    System.MemCache.Fullscreen = std::clamp(System.MemCache.Fullscreen, 0, 65535);
    System.MemCache.Preview = std::clamp(System.MemCache.Preview, 0, 65535);
}
