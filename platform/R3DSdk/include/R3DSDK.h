// Stand-in for RED's R3D SDK: the operations r3d-bridge uses, over our own small
// clip format (see StandinClipFormat.md). The static part is linked into the program;
// decoding goes through the decoder library REDR3D.so, loaded at start-up from the
// folder the caller names, as with the real SDK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace R3DSDK {

// Start-up statuses (0 = started). The numbers are passed through in messages.
enum InitializeStatus : int {
    ISInitializeOK = 0,
    ISLibraryNotFound = 1,  // no REDR3D.so in the folder (or no folder given)
    ISLibraryNotLoaded = 2, // the file exists but could not be loaded
    ISRedCudaLibraryNotFound = 3,
    ISInvalidLibrary = 4, // loaded, but the decoder entry points are missing
};

// Clip loading statuses (0 = loaded).
enum LoadStatus : int {
    LSClipLoaded = 0,
    LSFileNotFound = 1,  // cannot open the file
    LSNotAnR3DFile = 2,  // not a clip of ours
    LSMalformedFile = 3, // header lines that do not read
    LSSdkNotInitialized = 4,
};

// Decode statuses (0 = decoded).
enum DecodeStatus : int {
    DSDecodeOK = 0,
    DSOutputBufferInvalid = 1, // null buffer or too small for the frame
    DSRequestOutOfRange = 2,   // frame index past the last frame
    DSDecodeFailed = 3,        // the clip's frame does not decode
    DSSdkNotInitialized = 4,
    DSUnsupportedMode = 5,
};

enum ColorVersion : int {
    ColorVersion1 = 1,
    ColorVersion2 = 2,
    ColorVersionIPP2 = 3,
    ColorVersionBC = 4,
};

enum ImageGammaCurve : int {
    ImageGammaRec709 = 1,
    ImageGammaREDgamma = 7,
    ImageGammaSRGB = 8,
    ImageGammaREDlogFilm = 9,
    ImageGammaREDgamma2 = 10,
    ImageGammaREDgamma3 = 11,
    ImageGammaREDgamma4 = 12,
    ImageGammaPQ = 14,
    ImageGammaBT1886 = 15,
    ImageGammaLog3G12 = 16,
    ImageGammaLog3G10 = 18,
    ImageGammaHybridLogGamma = 19,
};

enum ImageColorSpace : int {
    ImageColorRec709 = 1,
    ImageColorREDspace = 2,
    ImageColorREDcolor = 3,
    ImageColorSRGB = 4,
    ImageColorREDcolor2 = 6,
    ImageColorREDcolor3 = 8,
    ImageColorDRAGONcolor = 9,
    ImageColorREDcolor4 = 11,
    ImageColorDRAGONcolor2 = 12,
    ImageColorRec2020 = 13,
    ImageColorREDWideGamutRGB = 15,
    ImageColorDCIP3 = 16,
    ImageColorDCIP3D65 = 18,
};

enum VideoDecodeMode : int {
    DECODE_FULL_RES_PREMIUM = 1,
    DECODE_HALF_RES_GOOD = 2,
    DECODE_QUARTER_RES_GOOD = 3,
    DECODE_EIGHT_RES_GOOD = 4,
};

enum VideoPixelType : int {
    PixelType_16Bit_RGB_Planar = 1,
    PixelType_8Bit_BGRA_Interleaved = 2,
};

struct ImageProcessingSettings {
    R3DSDK::ColorVersion ColorVersion = ColorVersionIPP2;
    R3DSDK::ImageGammaCurve GammaCurve = ImageGammaLog3G10;
    R3DSDK::ImageColorSpace ColorSpace = ImageColorREDWideGamutRGB;
    std::uint32_t ISO = 800;
    float Kelvin = 5600.0f;
    float Tint = 0.0f;
};

struct HdrProcessingSettings;

struct VideoDecodeJob {
    VideoDecodeMode Mode = DECODE_FULL_RES_PREMIUM;
    VideoPixelType PixelType = PixelType_16Bit_RGB_Planar;
    void* OutputBuffer = nullptr;
    std::size_t OutputBufferSize = 0;
    ImageProcessingSettings* ImageProcessing = nullptr; // unset: the clip's own settings
    HdrProcessingSettings* HdrProcessing = nullptr;
};

// Starts the SDK: loads REDR3D.so from `libraryFolder`. `optionalComponents` is ignored.
int InitializeSdk(const char* libraryFolder, unsigned optionalComponents);
// Shuts the SDK down; callable at any time, also after a failed start.
void FinalizeSdk();
// The SDK's version text.
const char* GetSdkVersion();

struct ClipData;

class Clip {
public:
    Clip();
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    int LoadFrom(const char* path);

    std::size_t Width() const;
    std::size_t Height() const;
    std::size_t VideoFrameCount() const;
    std::size_t VideoTrackCount() const;
    float VideoAudioFramerate() const;
    float TimecodeFramerate() const;

    // Null when the clip has none.
    const char* AbsoluteTimecode(std::size_t frame) const;
    const char* EdgeTimecode(std::size_t frame) const;
    const char* GetRmdPath() const;
    bool RmdSidecarPresent() const;

    ColorVersion MinimumColorVersion() const;
    ColorVersion DefaultColorVersion() const;
    bool GetClipImageProcessingSettings(ImageProcessingSettings& settings) const;
    bool GetDefaultImageProcessingSettings(ImageProcessingSettings& settings) const;

    std::size_t MetadataCount() const;
    std::string MetadataItemKey(std::size_t index) const;
    std::string MetadataItemAsString(std::size_t index) const;

    int DecodeVideoFrame(std::size_t frame, const VideoDecodeJob& job) const;

private:
    std::unique_ptr<ClipData> data_;
};

} // namespace R3DSDK
