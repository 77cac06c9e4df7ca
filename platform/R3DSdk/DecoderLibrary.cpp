// REDR3D.so of the stand-in: the decoder library that start-up loads at run time.
#include "DecoderLibrary.h"

extern "C" {

__attribute__((visibility("default"))) const char* r3dstandin_version() {
    return "standin-9.0";
}

__attribute__((visibility("default"))) int r3dstandin_decode_bgra8(std::uint8_t* buffer, std::uint64_t width,
                                                                   std::uint64_t height,
                                                                   std::uint64_t frame) {
    if (!buffer)
        return 1;
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x)
            R3DSDK::standinPixel(x, y, frame, buffer + (y * width + x) * 4);
    return 0;
}
}
