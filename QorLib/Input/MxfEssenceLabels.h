// Why the MXF library refuses a clip, as its header partition pack tells it: no picture at all, a picture
// coding that is not read, or a file cut short inside its header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace QorLib::Input {

// The run-in in front of the header partition is shorter than 64 KiB.
inline constexpr std::size_t kMxfRunIn = 65536;
// How much of the file's start to read for it: a run-in and the header partition pack.
inline constexpr std::size_t kMxfHeadSize = kMxfRunIn + 4096;

// The reason a clip whose file begins with `head` (its first kMxfHeadSize bytes, or all of a shorter file) is
// not read, as the end of a sentence: "this clip has no picture track; it holds sound only", "this clip's
// picture coding, DNxHD (VC-3), is not supported (...)", an essence container label no table knows, or a
// readable picture kept in the header partition. Empty when the labels say no more than the library's own
// code (no partition pack, no labels, a readable picture in body partitions).
std::string unreadableMxfReason(std::span<const std::uint8_t> head);

// The coding of the pictures that the essence container labels in `head` name when it is none a source
// reads ("MPEG-2", "DNxHD (VC-3)"); empty when they name no such picture.
std::string unreadPictureCoding(std::span<const std::uint8_t> head);

// Whether `head` holds a header partition pack where an MXF file has it (behind a run-in, if any).
bool beginsAsMxf(std::span<const std::uint8_t> head);

// For a file of `fileSize` bytes beginning with `head` that ends inside its header partition pack or its
// header metadata: "the file ends at byte N, inside its header metadata (which runs to byte M): it was cut
// short before its first frame and holds no frame to recover", or "the file is empty". Empty when the file
// reaches past its header metadata, or begins with no header partition pack.
std::string cutShortMxfReason(std::span<const std::uint8_t> head, std::uint64_t fileSize);

} // namespace QorLib::Input
