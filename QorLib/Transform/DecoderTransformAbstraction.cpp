// The shared behaviour of the library's own decoder abstractions.
#include "Transform/DecoderTransformAbstraction.h"

#include "Result.h"
#include "Transform/TransformRegistry.h"

#include <algorithm>

namespace QorLib::Sdk {

using ZorvImageSdk::Result;

DecoderTransformAbstraction::DecoderTransformAbstraction(const UUID& transformId, ConstElementPtr input,
                                                         std::initializer_list<UUID> candidatePlatforms)
    : m_transformId(transformId), m_input(std::move(input)) {
    for (const UUID& platform : candidatePlatforms)
        if (transformRegistryInstance().isSupported(platform, m_transformId))
            m_platforms.push_back(platform);
}

const DecoderTransformAbstraction::UUID&
DecoderTransformAbstraction::supportedPlatform(std::size_t index) const {
    if (index >= m_platforms.size())
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "invalid supportedPlatformIndex: " << index);
    return m_platforms[index];
}

bool DecoderTransformAbstraction::supportsPlatform(const UUID& platform) const {
    return std::find(m_platforms.begin(), m_platforms.end(), platform) != m_platforms.end();
}

Result DecoderTransformAbstraction::createCpuDecompressionTransformInstance(const UUID&, InstancePtr&) {
    QORLIB_THROW(ErrorCode::INVALID_STATE, "CPU decompression not implemented");
}

Result DecoderTransformAbstraction::createGpuRenderTransformInstance(const UUID&, const UUID&, const UUID&,
                                                                     std::uint64_t, InstancePtr&) {
    QORLIB_THROW(ErrorCode::INVALID_STATE, "GPU decompression not implemented");
}

Result DecoderTransformAbstraction::createThroughRegistry(const UUID& processingPlatform,
                                                          InstancePtr& instance) const {
    try {
        instance = transformRegistryInstance().getInstance(processingPlatform, m_transformId, m_input);
    } catch (const QorLib::Result& error) {
        return Result(Result::GeneralError, error.msg());
    } catch (const Result& error) {
        // The SDK's property reader throws its own result for a description without the properties
        // an instance reads; it is a result already, and thrown on it would miss every handler of
        // standard exceptions on the way.
        return error;
    }
    if (!instance)
        return Result(Result::UnsupportedPlatform, "Processing Platform not supported yet");
    return {};
}

} // namespace QorLib::Sdk
