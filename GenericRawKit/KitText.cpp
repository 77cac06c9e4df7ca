// Shared text rules of the format kits.
#include "GenericRawKit/KitText.h"

#include <QString>

namespace kb::KitText {

std::string lowercased(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().toStdString();
}

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

bool containsAll(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (const auto needle : needles)
        if (!contains(text, needle))
            return false;
    return true;
}

std::string fileName(const std::filesystem::path& file) {
    return file.filename().string();
}

std::string fileStem(const std::filesystem::path& file) {
    const std::string name = fileName(file);
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string extension(const std::filesystem::path& file) {
    const std::string name = fileName(file);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return lowercased(std::string_view(name).substr(dot + 1));
}

} // namespace kb::KitText
