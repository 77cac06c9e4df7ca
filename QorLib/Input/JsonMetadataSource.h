// A metadata-only source over a metadata-extraction JSON file (or <folder>/metadata.json).
#pragma once

#include "Input/IMetadataSource.h"

#include <memory>
#include <string_view>

namespace QorLib::Input {

// Reads and converts the whole file once; every query is then answered from memory.
class JsonMetadataSource : public IMetadataSource {
public:
    // With staticRequired false, a clip-based part that does not convert is only logged and
    // staticMetadata fails later (NOT_FOUND); with readDynamic false there are no frames.
    JsonMetadataSource(std::string_view path, bool readDynamic, bool staticRequired);
    ~JsonMetadataSource() override;

    void staticMetadata(StaticMetadata& out) override;
    std::vector<DynamicMetadata> dynamicMetadata() override;
    // By position in the file, not by the frame number stored in the record.
    void dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) override;
    std::uint64_t dynamicMetadataCount() override;
    bool hasStaticMetadata() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Input
