// Frame capture values, input readiness and checked output allocation.
#include "FrameIo.h"

#include <limits>
#include <string>

#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Structural.h"

namespace ZorvImageSdk::Transform::FrameIo {

namespace P = Metadata::Structural::Properties;

// A null element is accepted and gives a result with all fields empty, so callers can hand over a
// sample's metadata unchecked.
FrameCapture readFrameCapture(const SharedPtr<const Metadata::IMetaElement>& element) {
    FrameCapture c;
    if (!element)
        return c;
    // The value type comes from the optional itself, so `tint` is asked for as a float and
    // `ndFilterIndex` as a 16-bit integer. A failed read leaves the optional empty instead of
    // storing the zero-initialised `value`.
    auto read = [&](const char* name, auto& field) {
        typename std::remove_reference_t<decltype(field)>::value_type value{};
        if (Metadata::property_get(*element, name, value))
            field = value;
    };
    read(P::exposureIndex(), c.exposureIndex);
    read(P::colorTemperature(), c.colorTemperature);
    read(P::tint(), c.tint);
    read(P::ndFilterIndex(), c.ndFilterIndex);
    read(P::pitch(), c.pitch);
    return c;
}

// Exposure index and pitch come from the arguments, and the fields of the same name in `values`
// are ignored. This lets a caller pass on the input's capture values while describing a new buffer
// with a different pitch.
SharedPtr<const Metadata::IMetaElement> uncompressedFrameCapture(const FrameCapture& values,
                                                                 uint32_t exposureIndex, uint32_t pitch) {
    auto e = Metadata::makeMetaElement(Metadata::Structural::Elements::uncompressedFrameCaptureSet());
    Metadata::property_set(*e, P::exposureIndex(), exposureIndex);
    if (values.ndFilterIndex)
        Metadata::property_set(*e, P::ndFilterIndex(), *values.ndFilterIndex);
    if (values.colorTemperature)
        Metadata::property_set(*e, P::colorTemperature(), *values.colorTemperature);
    if (values.tint)
        Metadata::property_set(*e, P::tint(), *values.tint);
    Metadata::property_set(*e, P::pitch(), pitch);
    return e;
}

Result readyInput(const SharedPtr<IAsyncSample>& input, SharedPtr<Platform::IMemoryBlock>& block) {
    if (!input)
        return Result(Result::InvalidArgument, "No input sample");
    // Wait before touching the block, since its contents may still be being written. A sample
    // without a future counts as finished.
    if (const auto future = input->future(); future && future->wait() != Platform::TaskFinished) {
        const Result failed = future->error();
        // If the wait did not finish but the future still reports success, a general error takes
        // its place; returning that success would let the caller go on without a block.
        return failed ? Result(Result::GeneralError, "The input frame's work failed") : failed;
    }
    block = input->memoryBlock();
    if (!block || !block->data())
        return Result(Result::InvalidArgument, "The input sample has no memory");
    return Result::ok();
}

// `out` is filled only after the checks pass, so a failure leaves it as it was. `height` must be
// at least 1 because the size check counts the rows before the last.
Result allocPicture(const SharedPtr<Platform::IMemoryAllocator>& allocator, std::size_t rowBytes,
                    uint32_t height, OutputPicture& out) {
    if (!allocator)
        return Result(Result::InvalidArgument, "No output allocator");
    std::size_t pitch = 0, offset = 0;
    SharedPtr<Platform::IMemoryBlock> block;
    if (const Result r = allocator->allocWithOffset(rowBytes, height, pitch, offset, block); !r)
        return r;
    // The offset is compared first so that the subtraction cannot wrap. The last row needs no
    // padding: 3 rows of 100 bytes at pitch 128 need 2 * 128 + 100 = 356 bytes after the offset,
    // not 384. The pitch must also fit 32 bits, as the frame capture set stores it that way.
    if (!block || !block->data() || pitch < rowBytes || pitch > std::numeric_limits<uint32_t>::max() ||
        offset > block->size() || (block->size() - offset) < pitch * (std::size_t(height) - 1) + rowBytes)
        return Result(Result::GeneralError,
                      "The output allocator handed out a block too small for a picture of " +
                          std::to_string(height) + " rows of " + std::to_string(rowBytes) + " bytes");
    out.block = std::move(block);
    out.first = static_cast<uint8_t*>(out.block->data()) + offset;
    out.pitch = pitch;
    return Result::ok();
}

} // namespace ZorvImageSdk::Transform::FrameIo
