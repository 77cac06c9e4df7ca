// Row conversion through rgb float, with the input's pitch checked against its block.
#include "PixelFormatConverterInstance.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "FrameIo.h"

namespace ZorvImageSdk::Transform {

namespace Px = Pixel;

PixelFormatConverterInstance::PixelFormatConverterInstance(const Types::UUID& input,
                                                           const Types::UUID& processing,
                                                           const Types::UUID& output, uint32_t width,
                                                           uint32_t height, Px::PixelFormat from,
                                                           Px::PixelFormat to, Px::YCbCrMatrix matrix)
    : InstanceBase(input, processing, output), width_(width), height_(height), from_(from), to_(to),
      matrix_(matrix) {}

// Size for tightly packed rows; an allocator that picks a larger pitch needs more. The product is
// widened first, since 32768 x 32768 pixels of 16 bytes would not fit 32 bits.
uint64_t PixelFormatConverterInstance::requiredOutputBufferSize() const {
    return uint64_t(width_) * height_ * Px::pixelFormatBytes(to_);
}

// Runs in a fixed order: wait for the input, check its layout, allocate the output, convert the
// rows, then wrap the block in a new sample. The second allocator is not used, and `output` is
// only handed on once the conversion has succeeded.
Result PixelFormatConverterInstance::push(SharedPtr<IAsyncSample> input,
                                          const SharedPtr<Platform::ICommandQueueProvider>& queue,
                                          const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                                          const SharedPtr<Platform::IMemoryAllocator>&,
                                          SharedPtr<IAsyncSample>& output) {
    try {
        SharedPtr<Platform::IMemoryBlock> block;
        if (const Result r = FrameIo::readyInput(input, block); !r)
            return r;
        const FrameIo::FrameCapture capture = FrameIo::readFrameCapture(input->metadata());
        const std::size_t inRow = std::size_t(width_) * Px::pixelFormatBytes(from_);
        // Without a pitch in the metadata, the rows are taken to share the block evenly: 12441600
        // bytes over 1080 rows give 11520, exactly one row of 1920 rgb/ushort pixels.
        const std::size_t pitch = capture.pitch.value_or(uint32_t(block->size() / height_));
        // The last row only has to hold its pixels, not its padding, so a block that ends right
        // after them is accepted. This check covers the row reads below.
        if (pitch < inRow || block->size() < pitch * (height_ - 1) + inRow)
            return Result(Result::InvalidFormat, "Frame " + std::to_string(input->position()) + " of " +
                                                     std::to_string(block->size()) +
                                                     " bytes does not hold a " + std::to_string(width_) +
                                                     "x" + std::to_string(height_) + " " +
                                                     Px::pixelFormatText(from_) + " picture");
        FrameIo::OutputPicture out;
        const std::size_t outRow = std::size_t(width_) * Px::pixelFormatBytes(to_);
        if (const Result r = FrameIo::allocPicture(outputAllocator, outRow, height_, out); !r)
            return r;
        const Px::PlanarView view{static_cast<const uint8_t*>(block->data()), pitch, width_, height_};
        // The lambda refers to locals of this call, so `run` must have finished all rows before it
        // returns.
        const Result r = rows_.run(
            queue, height_,
            [&](uint32_t first, uint32_t end) {
                // Each call gets its own scratch row, so ranges running side by side do not
                // overwrite each other. A plain copy needs none.
                std::vector<float> rgb(from_ == to_ ? 0 : std::size_t(width_) * 3);
                for (uint32_t y = first; y < end; ++y) {
                    uint8_t* dst = out.first + y * out.pitch;
                    // Copying keeps the bytes exact, alpha included, whereas the route through rgb
                    // float would drop alpha and round. Only pixel bytes are copied, so the two
                    // pitches may differ.
                    if (from_ == to_) {
                        std::memcpy(dst, view.data + y * pitch, outRow);
                    } else if (from_ == Px::PixelFormat::RgbFloatInterleaved) {
                        // The source row already is rgb float and is read in place, which saves
                        // one pass.
                        Px::rowFromRgbFloat(to_, reinterpret_cast<const float*>(view.data + y * pitch),
                                            width_, y, dst, matrix_);
                    } else {
                        // The whole view is passed rather than one row, because debayering needs
                        // the neighbouring rows as well.
                        Px::rowToRgbFloat(from_, view, y, rgb.data(), matrix_);
                        Px::rowFromRgbFloat(to_, rgb.data(), width_, y, dst, matrix_);
                    }
                }
                return true;
            },
            "Pixel format conversion failed");
        if (!r)
            return r;
        // Position and capture values carry over from the input, with 0 for a missing exposure
        // index. The pitch is the new block's; `allocPicture` has already limited it to 32 bits,
        // so the cast loses nothing.
        return makeSample(input->position(), input->rational(),
                          FrameIo::uncompressedFrameCapture(capture, capture.exposureIndex.value_or(0),
                                                            uint32_t(out.pitch)),
                          std::move(out.block), output);
    } catch (const std::bad_alloc&) {
        return Result(Result::GeneralError, "Out of memory converting a frame");
    } catch (const std::exception& e) {
        return Result(Result::GeneralError, e.what());
    }
}

} // namespace ZorvImageSdk::Transform
