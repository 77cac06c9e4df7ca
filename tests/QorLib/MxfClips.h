// Test helper: camera MXF clips written to disk by zorvmxf's own writer (finished or left unfinished).
#pragma once

#include "WriterHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace kbtest::mxf {

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The colour labels every camera clip carries: BT.709 for the picture, the camera's wide gamut and log
// curve as the scene encoding. The clip reader needs them.
inline mxfwrite::ClipSpec cameraSpec(mxfwrite::Essence essence) {
    mxfwrite::ClipSpec spec;
    spec.essence = essence;
    spec.adjustPicture = [](zorvmxf_picture_essence_descriptor_t& picture) {
        std::memcpy(picture.color_primaries, zorvmxf_key_itu_r_bt_709_color_primaries.ul, 16);
        std::memcpy(picture.transfer_characteristic, zorvmxf_key_itu_r_bt_709_transfer_characteristic.ul, 16);
        picture.coding_equations_present = 1;
        std::memcpy(picture.coding_equations, zorvmxf_key_itu_r_bt_709_coding_equations.ul, 16);
        auto& scene = picture.clip_subdescriptor->color_processing.scene_color_encoding;
        std::memcpy(scene.primaries_and_white_point, zorvmxf_key_zorv_wide_gamut_3_and_d65_white.ul, 16);
        std::memcpy(scene.transfer_function, zorvmxf_key_zorv_kurv3.ul, 16);
    };
    return spec;
}

// Writes `spec` to `path`. The returned writer keeps what went into each frame (pictures, sounds,
// sample counts). `finish` false stops before the footer: a recording that was cut off.
inline std::unique_ptr<mxfwrite::Writer> writeClip(const mxfwrite::ClipSpec& spec,
                                                   const std::filesystem::path& path, bool finish = true) {
    // The library's process-wide sizes as the writer tests use them while the clip is written: the
    // product's sizes reserve a header of 16 MiB in every clip, which would make each test clip 50 MB.
    // The sizes set before (the product's, while an MxfInitializer lives) are back for the reading.
    const mxftest::LibraryConfig library(mxftest::kLibraryConfig);
    EXPECT_EQ(library.result(), ZORVMXF_OK);
    auto writer = std::make_unique<mxfwrite::Writer>(spec);
    int32_t r = writer->configure();
    if (r == 0)
        r = writer->start();
    for (uint32_t i = 0; r == 0 && i < spec.frames; ++i)
        r = writer->addFrame(i);
    uint64_t size = 0;
    if (r == 0 && finish)
        r = writer->finalise(&size);
    EXPECT_EQ(r, 0) << "the test clip could not be written";
    writeBytes(path, writer->sink.bytes);
    return writer;
}

} // namespace kbtest::mxf
