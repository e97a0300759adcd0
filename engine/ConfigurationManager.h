// TConfiguration: the settings file "Vireldo.ini" as a list of bindings from a section and key
// to a field, read once at start and written once at a normal shut-down. TCoreSettings holds the
// 34 settings of the core with their defaults; each is named by its section and key
// (Viewer.Wraparound, Thumbnail.Width, ...). GUI thread only, except that the thumbnail workers
// receive copies of the Thumbnail settings.
#pragma once
#include "TColor32.h"
#include "vdError.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum class TConfigKind : uint8_t { Boolean = 0, Byte = 1, Integer = 2, Color = 3 };

struct TConfigItem {
    QString Section;
    QString Key;
    TConfigKind Kind = TConfigKind::Integer;
    // The bound field: bool*, uint8_t*, int32_t* or TColor32* by Kind.
    void* Value = nullptr;
};

class TConfiguration {
public:
    QString FileName;
    std::vector<std::unique_ptr<TConfigItem>> Items;

    void AddBoolean(const QString& section, const QString& key, bool& field);
    void AddByte(const QString& section, const QString& key, uint8_t& field);
    void AddInteger(const QString& section, const QString& key, int32_t& field);
    void AddColor(const QString& section, const QString& key, TColor32& field);

    // Reads every binding with the field's value as the default (a missing file reads as
    // empty). Fails without a file name, without bindings, or for a file that exists but cannot
    // be read (the system's reason as the cause; every field keeps its value).
    [[nodiscard]] TStatus Load();
    // Writes every binding, keeping the file's other sections, keys and comments. Fails when
    // the file cannot be written, the old file kept as it was; the error names the file with
    // the system's reason as its cause.
    [[nodiscard]] TStatus Save();
};

// The settings groups, named as the sections of "Vireldo.ini".
struct TViewerSettings {
    TColor32 ImageBackground = 0x00000000;
    TColor32 PreviewBackground = 0x00000000;
    TColor32 ThumbsBackground = 0xFFB6B2AA;
    bool Wraparound = true;
    bool ColorizeGroups = false;
    bool AutoSaveOrder = true;
    int32_t StartupViewType = 0;
    bool UseEXIFRotation = true;
};

struct TTabletSettings {
    bool Gestures = false;
    bool Enlarge = false;
    bool AutoRotate = false;
    bool RotateRight = false;
    bool DisableScreenRotation = false;
};

struct TAccelerationSettings {
    // Follows AccelAvailable at construction (the canvas can always be made here).
    bool Enabled = true;
    struct {
        int32_t Upscale = 1;
        int32_t Downscale = 1;
        int32_t Doubling = 0;
    } Quality;
};

struct TScalingSettings {
    struct {
        uint8_t Resampler = 1;
    } Preview;
    struct {
        bool Enabled = false;
        uint8_t Resampler = 3;
    } Up;
    struct {
        bool Enabled = true;
        uint8_t Resampler = 0;
        int32_t MaxScale = 2;
        int32_t MaxScaleAnim = 2;
    } Doubling;
    struct {
        uint8_t Resampler = 3;
        uint8_t MinPercentage = 85;
    } Down;
};

struct TThumbnailSettings {
    uint8_t Resampler = 1;
    int32_t Width = 160;
    int32_t Height = 140;
    bool Sharpen = false;
    uint8_t CaptionStyle = 0;

    // The box a thumbnail is fitted into: (Width - 8) x (Height - 26).
    int BoxWidth() const { return Width - 8; }
    int BoxHeight() const { return Height - 26; }
};

struct TSystemSettings {
    int32_t MaxScanThreads = 1; // the number of processors, set by TCoreSettings()
    struct {
        int32_t Fullscreen = 100;
        int32_t Preview = 25;
    } MemCache;
};

// The 34 settings of the core. The core object derives from this privately: every setting is a
// read-only field of the core named by its section and key, changed through TVireldo::ApplySettings.
struct TCoreSettings {
    TCoreSettings();

    TViewerSettings Viewer;
    TTabletSettings Tablet;
    TAccelerationSettings Acceleration;
    TScalingSettings Scaling;
    TThumbnailSettings Thumbnail;
    TSystemSettings System;

    // Registers the 34 bindings in the order of writing.
    void RegisterSettings(TConfiguration& config);
    // Brings values read from the file into the ranges the program works with:
    // System.MaxScanThreads 1..17, Thumbnail.Width at least 40 and Height at least 60,
    // System.MemCache.* 0..65535 MiB.
    void SanitizeSettings();

    static constexpr int kMinScanThreads = 1;
    static constexpr int kMaxScanThreads = 17;
    static constexpr int kMinThumbWidth = 40;
    static constexpr int kMinThumbHeight = 60;
};
