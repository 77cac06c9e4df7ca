// A parsed 3D .cube LUT: size and size^3 RGBA float entries, red index changing fastest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kb {

class CubeLUT {
public:
    // Reads and parses the file. Throws ReportFileError fileReadUnknown when it cannot be read or is
    // no UTF-8, fileReadCorruptFile when it holds no usable 3D table.
    explicit CubeLUT(const std::filesystem::path& file);

    static CubeLUT parse(std::string_view text);

    std::int64_t size() const { return size_; }
    // size^3 entries of (r, g, b, 1.0), in the file's order; values unclamped.
    const std::vector<float>& data() const { return data_; }

private:
    CubeLUT() = default;
    std::int64_t size_ = 0;
    std::vector<float> data_;
};

} // namespace kb
