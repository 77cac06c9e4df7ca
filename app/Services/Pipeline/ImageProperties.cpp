// Frame sizes from DPX and OpenEXR headers (read here) and DNG directories (libtiff).
#include "Services/Pipeline/ImageProperties.h"

#include "GenericRawKit/KitText.h"

#include <tiffio.h>

#include <array>
#include <fstream>
#include <optional>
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

// OpenEXR headers are read here, not by OpenEXR: it takes an attribute's declared size on trust and
// allocates that much for a value of a type it does not know, and it reads some known types (a channel
// list) by their contents rather than their declared size, so a few bytes of header can make it ask for
// gigabytes. Here every attribute is skipped by its declared size, which must fit in the file, and the
// first header's display window (what the frame shows; the data window may be larger or smaller) gives
// the size.
Size exrSize(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in)
        return {};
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
        return {};
    // A multi-part file's first header describes its first part, whose display window is the frame's.
    std::optional<std::array<std::int32_t, 4>> window; // x min, y min, x max, y max
    std::string name, type;
    while (true) {
        if (!readName(name))
            return {};
        if (name.empty())
            break;
        std::uint32_t size = 0;
        if (!readName(type) || !readU32(size))
            return {};
        const auto at = static_cast<std::uintmax_t>(in.tellg());
        if (size > fileSize - at)
            return {};
        if (name == "displayWindow" && type == "box2i" && size == 16) {
            std::array<std::int32_t, 4> box{};
            for (auto& value : box) {
                std::uint32_t raw = 0;
                if (!readU32(raw))
                    return {};
                value = static_cast<std::int32_t>(raw);
            }
            window = box;
        }
        in.seekg(static_cast<std::streamoff>(at + size));
    }
    if (!window)
        return {};
    const std::int64_t w = std::int64_t((*window)[2]) - (*window)[0] + 1;
    const std::int64_t h = std::int64_t((*window)[3]) - (*window)[1] + 1;
    if (w < 1 || h < 1)
        return {};
    return {w, h};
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
