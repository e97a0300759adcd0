// TWaifu2X: neural up-scaling through the waifu2x-converter-cpp library, which is not packaged
// for this system: "libw2xc.so" is loaded from the program folder at run time when it is there,
// and only its four C functions below are called. Without it the editor offers no "Waifu2X"
// resizing. Each step that fails says why in the Error it is given (the loader's message, the
// function that is missing, the library's error code). GUI thread only.
#pragma once
#include <QString>

#include <cstdint>
#include <memory>

class TBitmap32;

// The library's entry points, resolved once per loaded library.
struct TW2xcLibrary {
    using TInit = void* (*)(int GpuMode, int Jobs, int Log);
    using TLoadModels = int (*)(void* Converter, const char* Folder);
    using TConvertRgb = int (*)(void* Converter, unsigned char* Dst, size_t DstStride, const unsigned char* Src,
                                size_t SrcStride, int Width, int Height, int DenoiseLevel, double Scale, int BlockSize);
    using TFini = void (*)(void* Converter);

    TInit Init = nullptr;
    TLoadModels LoadModels = nullptr;
    TConvertRgb ConvertRgb = nullptr;
    TFini Fini = nullptr;

    // Loads the library file; null (with Error set) when it is missing, is no library the
    // system can load (the loader's message), or lacks a function (named).
    [[nodiscard]] static std::shared_ptr<TW2xcLibrary> Load(const QString& FileName, QString* Error = nullptr);
    ~TW2xcLibrary();

private:
    void* handle_ = nullptr;
};

class TWaifu2X {
public:
    explicit TWaifu2X(std::shared_ptr<TW2xcLibrary> Library);
    ~TWaifu2X();
    TWaifu2X(const TWaifu2X&) = delete;
    TWaifu2X& operator=(const TWaifu2X&) = delete;

    void* Converter = nullptr;
    bool ModelsLoaded = false;
    int DenoiseLevel = 0;
    double Scale = 1.6;
    int BlockSize = 256;

    // Starts the converter and loads the models of Folder (ending in "/"). The result is
    // ModelsLoaded; a failed attempt releases its converter, so a later call may try again.
    // Error, when given, says why it failed.
    bool LoadModels(const QString& Folder, int GPUMode, QString* Error = nullptr);
    // The up-scaled picture, (Round(W x Scale) - 1) x (Round(H x Scale) - 1) pixels, opaque;
    // null without models, for an empty source, a scale of 0 or below, a result beyond
    // MaxPixels, without the memory for its buffers, or when the library fails; Error, when
    // given, says which. The caller owns the result.
    [[nodiscard]] std::unique_ptr<TBitmap32> Convert(const TBitmap32* Source, QString* Error = nullptr) const;
    // Size of the result for a source of W x H at Scale (64-bit); 0 x 0 when it cannot be made.
    static void ResultSize(int W, int H, double Scale, int64_t& RW, int64_t& RH);
    // The largest result Convert makes, in pixels (its buffers stay below 1 GiB).
    static constexpr int64_t MaxPixels = int64_t(1) << 28;

private:
    // Convert once the result's size is known; throws std::bad_alloc without memory for its buffers.
    std::unique_ptr<TBitmap32> ConvertSized(const TBitmap32& Source, int64_t RW, int64_t RH, QString* Error) const;

    std::shared_ptr<TW2xcLibrary> lib_;
};
