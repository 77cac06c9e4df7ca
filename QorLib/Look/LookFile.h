// Look files: their kind by tag, reading them into look records, writing records as look files, and
// the 3D LUTs of a look as .cube texts. Bytes in, bytes out: nothing here touches the file system.
#pragma once

#include "Metadata/Sdk/LookDescriptor.h"
#include "Span.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QorLib::Look {

// Decided by a file's first four bytes: "3KLK", "4KLK", "KOLK", anything else is cube text.
enum class Format : std::uint8_t {
    Klk4 = 0,  // ".klk4"
    Klk4c = 1, // ".klk4c", with a display-rendering LUT pair
    Xlk = 2,   // ".xlk"
    Cube = 3,  // ".cube"
};

// One 3D LUT of a look as .cube text.
struct CubeFile {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> designData;
    // A bare file name without ".cube": never a folder, never empty, "." or "..".
    std::string name;
};

// A .cube text as other tools write it, in the form the image SDK reads: a UTF-8 byte order mark
// dropped, lone CR line ends read as line ends, LUT_3D_INPUT_RANGE 0 1 accepted (other ranges
// refused). Non-finite entries ("nan", "inf") fail with UNKNOWN_ERROR "Error parsing Cube file: Line
// N: bad number ..."; values outside 0 to 1, which the SDK clamps, add a warning. Line numbers stay
// those of the file. A text with a UTF-16 or UTF-32 byte order mark fails with UNKNOWN_ERROR "Error
// parsing Cube file: the file is UTF-16 text ...".
std::string normalCubeText(ByteSpan bytes, std::vector<std::string>& warnings);

class LookFile {
public:
    // More than four bytes are needed, else INVALID_FORMAT
    // "File content too small, couldn't determine file format.".
    static Format lookFileFormat(ByteSpan bytes);

    // UNKNOWN_ERROR "Couldn't parse Klk2 look file: " / "Couldn't parse Klk4 look file: " + the reason; a CDL
    // value that is not a finite number within the range a look's CDL may hold is one.
    static Sdk::LookDescriptor parseKlk2(ByteSpan bytes);
    static Sdk::LookDescriptor parseKlk4(ByteSpan bytes);
    // Any look-file kind; cube text fails with INVALID_FORMAT "parseZorvLook: file isn't an ZorvLookFile.".
    static Sdk::LookDescriptor parseZorvLook(ByteSpan bytes);
    // A .cube text (see normalCubeText) as a look with one 3D LUT; UNKNOWN_ERROR "Error parsing Cube
    // file: " + the reason, bytes of the file that are not UTF-8 in it written as "\xHH". Warnings
    // (values clamped) go to `warnings`, or to the log when null.
    static Sdk::LookDescriptor parseCube(ByteSpan bytes, const Processing::ColorSpace& source,
                                         const Processing::ColorSpace& target,
                                         std::vector<std::string>* warnings = nullptr);

    // KLK2 or KLK4 bytes: the look-file name's extension decides (".xlk" KLK2, ".klk4"/".klk4c" KLK4),
    // else KLK4 when source and target are equal or the source is GMX4/D65/Kurv4, else KLK2.
    // Empty when the look cannot be written (the image SDK's reason, such as a CDL value out of range, is
    // logged as a warning); nothing is thrown.
    static std::vector<std::uint8_t> createZorvLookFile(const Sdk::LookDescriptor& look);

    // Every 3D LUT of the look as .cube text, in operator order: a display-rendering pair gives
    // "hdrLut3d" then "sdrLut3d" in their own colour spaces; a plain LUT gives "lut3d" (or its file
    // name), with the look's first CDL burnt in when burnCdl is set and, for a look from
    // GMX4/D65/Kurv4 to another space without a rendering pair, the conversion to the target.
    // UNKNOWN_ERROR "Error creating Cube File: " + the reason, a CDL that cannot be burnt in included.
    static std::vector<CubeFile> extractCubeLuts(const Sdk::LookDescriptor& look, bool burnCdl);
};

} // namespace QorLib::Look
