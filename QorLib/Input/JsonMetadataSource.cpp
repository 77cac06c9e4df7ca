// A metadata-only source over a metadata-extraction JSON file.
#include "Input/JsonMetadataSource.h"

#include "Input/ReadFile.h"
#include "Logger.h"
#include "Metadata/JsonMetadataConverter.h"
#include "Result.h"

#include <filesystem>
#include <optional>

namespace QorLib::Input {

// Loads a JSON text once in the constructor and keeps the converted records, from which the
// accessors copy. The clip-wide record is optional and the per-frame list may be empty, so either
// half can be present without the other. A caller can test hasStaticMetadata before asking for the
// record, which throws when absent.
struct JsonMetadataSource::Impl {
    std::optional<StaticMetadata> staticMetadata;
    std::vector<DynamicMetadata> frames;
};

JsonMetadataSource::JsonMetadataSource(std::string_view path, bool readDynamic, bool staticRequired)
    : m_impl(std::make_unique<Impl>()) {
    std::string file(path);
    std::error_code ec;
    // The error-code overload does not throw, so a missing path counts as no directory and goes on
    // to readFile.
    if (std::filesystem::is_directory(file, ec))
        file = (std::filesystem::path(file) / "metadata.json").string();
    const std::string text = readFile(file);

    m_impl->staticMetadata.emplace();
    try {
        JsonMetadataConverter::toStaticMetadata(text, *m_impl->staticMetadata);
    } catch (const ErrorValue& e) {
        if (e.errorCode() == ErrorCode::INVALID_FORMAT)
            QORLIB_LOG(LogLevel::Error, e.msg());
        // Drops a record the converter may have filled only partly, so hasStaticMetadata answers
        // false.
        m_impl->staticMetadata.reset();
        if (staticRequired)
            throw;
    }
    // Outside the try block, so a conversion error here leaves the constructor even when
    // staticRequired is false.
    if (readDynamic)
        m_impl->frames = JsonMetadataConverter::toDynamicMetadata(text);
}

JsonMetadataSource::~JsonMetadataSource() = default;

void JsonMetadataSource::staticMetadata(StaticMetadata& out) {
    if (!m_impl->staticMetadata)
        QORLIB_THROW(ErrorCode::NOT_FOUND, "JSON metadata source has no static metadata");
    out = *m_impl->staticMetadata;
}

std::vector<DynamicMetadata> JsonMetadataSource::dynamicMetadata() {
    return m_impl->frames;
}

void JsonMetadataSource::dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) {
    if (frame >= m_impl->frames.size())
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Frame number not found");
    out = m_impl->frames[frame];
}

std::uint64_t JsonMetadataSource::dynamicMetadataCount() {
    return m_impl->frames.size();
}

bool JsonMetadataSource::hasStaticMetadata() {
    return m_impl->staticMetadata.has_value();
}

} // namespace QorLib::Input
