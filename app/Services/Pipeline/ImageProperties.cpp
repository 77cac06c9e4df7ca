// Frame sizes from DPX headers (read here), OpenEXR headers (OpenEXR) and DNG directories (libtiff).
#include "Services/Pipeline/ImageProperties.h"

#include "GenericRawKit/KitText.h"

#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfRgbaFile.h>
#include <tiffio.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace kb::ImageProperties {

namespace {

// DPX: magic "SDPX" (big-endian) or "XPDS" (little-endian); the image element header's pixels per
// line and lines per element sit at bytes 772 and 776.
Size dpxSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 780> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
        return {};
    const bool big = header[0] == 'S' && header[1] == 'D' && header[2] == 'P' && header[3] == 'X';
    const bool little = header[0] == 'X' && header[1] == 'P' && header[2] == 'D' && header[3] == 'S';
    if (!big && !little)
        return {};
    auto u32 = [&](size_t at) {
        const auto* p = header.data() + at;
        return big ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                   : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    };
    const std::uint32_t w = u32(772), h = u32(776);
    if (w == 0 || h == 0 || w == 0xffffffffu || h == 0xffffffffu)
        return {};
    return {std::int64_t(w), std::int64_t(h)};
}

// OpenEXR takes an attribute's declared size on trust: it allocates that much for a value of a type it
// does not know before reading it, so a header of a few bytes can ask for gigabytes. The headers are
// walked here first, and one whose attribute claims more bytes than the file holds after it is refused
// before OpenEXR sees it. (Chunk offset tables OpenEXR already checks against the file.)
bool exrAttributesFitFile(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in)
        return false;
    auto readU32 = [&](std::uint32_t& value) {
        unsigned char b[4];
        if (!in.read(reinterpret_cast<char*>(b), 4))
            return false;
        value = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                std::uint32_t(b[3]) << 24;
        return true;
    };
    // A name or type name: at most 255 characters and the terminating zero.
    auto readName = [&](std::string& name) {
        name.clear();
        for (char c; in.get(c);) {
            if (c == '\0')
                return true;
            if (name.size() == 255)
                return false;
            name += c;
        }
        return false;
    };
    std::uint32_t magic = 0, version = 0;
    if (!readU32(magic) || magic != 20000630 || !readU32(version))
        return false;
    // A single part has one header; a multi-part file's list of headers ends with an empty one.
    const bool multiPart = version & 0x1000;
    std::string name, type;
    for (int part = 0;; ++part) {
        int attributes = 0;
        for (;; ++attributes) {
            if (!readName(name))
                return false;
            if (name.empty())
                break;
            std::uint32_t size = 0;
            if (!readName(type) || !readU32(size))
                return false;
            const auto at = static_cast<std::uintmax_t>(in.tellg());
            if (size > fileSize - at)
                return false;
            in.seekg(static_cast<std::streamoff>(at + size));
        }
        if (!multiPart || (attributes == 0 && part > 0))
            return true;
    }
}

// The display window is what the frame shows; the data window may be larger or smaller.
Size exrSize(const std::filesystem::path& file) {
    if (!exrAttributesFitFile(file))
        return {};
    try {
        Imf::InputFile in(file.c_str());
        const Imath::Box2i window = in.header().displayWindow();
        const std::int64_t w = std::int64_t(window.max.x) - window.min.x + 1;
        const std::int64_t h = std::int64_t(window.max.y) - window.min.y + 1;
        if (w < 1 || h < 1)
            return {};
        return {w, h};
    } catch (const std::exception&) {
        return {};
    }
}

void quietTiff(const char*, const char*, va_list) {}

// The full-resolution image: the directory (or sub-directory) whose NewSubFileType is 0.
Size dngSize(const std::filesystem::path& file) {
    TIFFSetErrorHandler(quietTiff);
    TIFFSetWarningHandler(quietTiff);
    TIFF* tif = TIFFOpen(file.c_str(), "rm");
    if (!tif)
        return {};
    auto sizeHere = [&]() -> Size {
        uint32_t type = 0, w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &type);
        if (type == 0 && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) &&
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) && w > 0 && h > 0)
            return {std::int64_t(w), std::int64_t(h)};
        return {};
    };
    Size found = sizeHere();
    if (!found.width) {
        uint16_t count = 0;
        toff_t* offsets = nullptr;
        if (TIFFGetField(tif, TIFFTAG_SUBIFD, &count, &offsets) && offsets) {
            const std::vector<toff_t> subs(offsets, offsets + count);
            for (const toff_t off : subs)
                if (TIFFSetSubDirectory(tif, off) && (found = sizeHere()).width)
                    break;
        }
    }
    TIFFClose(tif);
    return found;
}

} // namespace

Size imageProperties(const std::filesystem::path& file) {
    const std::string ext = kittext::lowerExtension(file);
    if (ext == "dpx")
        return dpxSize(file);
    if (ext == "exr")
        return exrSize(file);
    if (ext == "dng")
        return dngSize(file);
    return {};
}

} // namespace kb::ImageProperties
