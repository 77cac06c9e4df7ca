// Search texts of the providers that decide by words.
#include "Services/Raw/ProviderSearchText.h"

#include "GenericRawKit/KitText.h"

namespace kb {

std::string providerSearchText(std::initializer_list<std::optional<std::string>> values,
                               const MetadataContext& context) {
    std::string text;
    const auto add = [&](const std::string& value) {
        if (!text.empty())
            text += ' ';
        text += value;
    };
    for (const auto& value : values)
        if (value)
            add(*value);
    for (const auto& [key, value] : context.normalizedMetadata.fields())
        add(value);
    return kittext::lower(text);
}

} // namespace kb
