// Document groups and colour-profile tags in ExifTool's normalised keys.
#include "GenericRawKit/ExifToolGroups.h"

#include <array>

namespace kb::ExifToolGroups {

KeyParts split(std::string_view key) {
    std::size_t groupLength = 0;
    if (key.starts_with("main")) {
        groupLength = 4;
    } else if (key.starts_with("doc")) {
        // "Doc1-2" normalises to "doc12": the digits after "doc" all belong to the group.
        std::size_t end = 3;
        while (end < key.size() && key[end] >= '0' && key[end] <= '9')
            ++end;
        if (end > 3)
            groupLength = end;
    }
    if (groupLength == 0 || groupLength == key.size())
        return {{}, key};
    return {key.substr(0, groupLength), key.substr(groupLength)};
}

bool isProfileDeviceTag(std::string_view tag) {
    static constexpr std::array<std::string_view, 6> tags{"devicemanufacturer", "devicemodel",
                                                          "devicemfgdesc",      "devicemodeldesc",
                                                          "profilecreator",     "profiledescription"};
    for (auto t : tags)
        if (tag == t)
            return true;
    return false;
}

} // namespace kb::ExifToolGroups
