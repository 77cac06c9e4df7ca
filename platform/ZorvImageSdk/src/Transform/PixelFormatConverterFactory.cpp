// The pixel-format converter's factory: any uncompressed description to one in the target format.
#include <cstring>
#include <string>
#include <vector>

#include "DecoderSetup.h"
#include "FactoryBase.h"
#include "OwnAbstraction.h"
#include "PixelFormatConverterInstance.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Transform/Names.h"
#include "ZorvImageSdk/Transform/PixelFormatConverter.h"

namespace ZorvImageSdk::Transform::PixelFormatConverter {

namespace {

namespace S = Metadata::Structural;
namespace Px = Pixel;

// The base class calls these hooks: accept input and parameters, configure a capability, then make
// an abstraction from the stored settings. Both accept hooks run their checks before assigning any
// member, so a rejected element leaves the earlier settings in place.
class Factory final : public FactoryBase {
protected:
    // Takes only an uncompressed picture track whose pixel format name is known and whose sides
    // are 1 to 32768.
    void acceptInput(const Metadata::IMetaElement& input) override {
        if (std::strcmp(input.name(), S::Elements::uncompressedPictureTrackDescriptor()) != 0)
            throw Result(Result::InvalidFormat,
                         std::string("PixelFormatConverter cannot take a '") + input.name() + "'");
        const auto text = Metadata::property_get<std::string>(input, S::Properties::pixelFormat());
        const auto format = Px::pixelFormatFor(text);
        if (!format)
            throw Result(Result::InvalidFormat,
                         "PixelFormatConverter does not know the pixel format '" + text + "'");
        const auto width = Metadata::property_get<uint32_t>(input, S::Properties::storedWidth());
        const auto height = Metadata::property_get<uint32_t>(input, S::Properties::storedHeight());
        // Zero has to be refused here because the instance divides by the height and subtracts one
        // from it. The upper bound keeps sizes well inside 64 bits: 32768 x 32768 at 16 bytes a
        // pixel is 2^34 bytes.
        if (width == 0 || height == 0 || width > 32768 || height > 32768)
            throw Result(Result::InvalidFormat, "PixelFormatConverter: invalid picture size");
        from_ = *format;
        width_ = width;
        height_ = height;
        // Y'CbCr in and out of the picture's own matrix: BT.2020 for Rec.2020 primaries, BT.709 for the rest.
        matrix_ = Px::YCbCrMatrix::Bt709;
        // The matrix was reset just above, so a Rec.2020 input seen earlier does not carry over to
        // one without a colour space. Missing or unreadable primaries also stay at BT.709.
        if (const auto colorSpace = input.subElement(S::Elements::colorSpace())) {
            std::string primaries;
            if (Metadata::property_get(*colorSpace, S::Properties::colorPrimaries(), primaries) &&
                primaries == "Rec.2020")
                matrix_ = Px::YCbCrMatrix::Bt2020;
        }
    }
    // Without parameters the target returns to rgb float, the same value that `constraints` passes
    // for the target format.
    void acceptParameters(const Metadata::IMetaElement* parameters) override {
        if (!parameters) {
            to_ = Px::PixelFormat::RgbFloatInterleaved;
            return;
        }
        if (std::strcmp(parameters->name(), Elements::pixelFormatConverterParameters()) != 0)
            throw Result(Result::InvalidArgument, std::string("PixelFormatConverter takes '") +
                                                      Elements::pixelFormatConverterParameters() +
                                                      "', not '" + parameters->name() + "'");
        // The text must match a name in the format table exactly, including case.
        const auto text = Metadata::property_get<std::string>(*parameters, Properties::targetPixelFormat());
        const auto format = Px::pixelFormatFor(text);
        if (!format)
            throw Result(Result::InvalidArgument, "Unknown target pixel format '" + text + "'");
        to_ = *format;
    }
    // Starts from a copy of the input description, so everything but format and pitch, such as
    // size and colour space, passes through.
    Result configure(SharedPtr<Metadata::IMetaElement>& capability) override {
        capability = metadata()->copy();
        capability->setProperty(S::Properties::pixelFormat(),
                                Metadata::makePropertyValue(Px::pixelFormatText(to_)));
        // The input's pitch does not apply to the output. The allocator decides the new one, and
        // each output frame reports it in its own capture set.
        capability->removeProperty(S::Properties::pitch());
        return Result::ok();
    }
    // Every known format is offered as a target, including the input's own, for which the instance
    // simply copies rows.
    SharedPtr<Metadata::Reflect::IMetaDescriptor> constraints() const override {
        auto root = Metadata::Reflect::makeMetaDescriptor(Elements::pixelFormatConverterParameters());
        std::vector<std::string> targets;
        for (Px::PixelFormat f : Px::allPixelFormats)
            targets.emplace_back(Px::pixelFormatText(f));
        DecoderSetup::addEnumConstraint(
            *root, Properties::targetPixelFormat(), targets,
            std::string(Px::pixelFormatText(Px::PixelFormat::RgbFloatInterleaved)));
        return root;
    }
    SharedPtr<ITransformAbstraction> makeAbstraction() override {
        // Local copies keep the lambda from capturing `this`, so an abstraction stays valid and
        // unchanged when the factory is given new input or destroyed.
        const uint32_t w = width_, h = height_;
        const Px::PixelFormat from = from_, to = to_;
        const Px::YCbCrMatrix matrix = matrix_;
        // The hash gives the target the low byte, the source the next and the matrix the bits
        // above. Enum values 1, 2 and 3 for matrix, source and target would give 0x010203. The
        // fields stay apart only while the format values are below 256.
        return makeShared<OwnAbstraction>(
            transformId(), false, uint64_t(matrix) << 16 | uint64_t(from) << 8 | uint64_t(to),
            [=](const Types::UUID& input, const Types::UUID& processing, const Types::UUID& output) {
                return SharedPtr<ITransformInstance>(makeShared<PixelFormatConverterInstance>(
                    input, processing, output, w, h, from, to, matrix));
            });
    }

private:
    uint32_t width_ = 0, height_ = 0;
    Px::PixelFormat from_ = Px::PixelFormat::RgbFloatInterleaved, to_ = Px::PixelFormat::RgbFloatInterleaved;
    Px::YCbCrMatrix matrix_ = Px::YCbCrMatrix::Bt709;
};

} // namespace

SharedPtr<ITransformFactory> makeFactory() {
    return makeShared<Factory>();
}

// The id is parsed on first use and then kept for the life of the program, so the returned
// reference does not dangle and no start-up order between source files matters.
const Types::UUID& transformId() {
    static const Types::UUID id = Types::UUID::fromString("9d4e7a10-3b62-4f8c-8e21-5a0c6d3f2b47");
    return id;
}

} // namespace ZorvImageSdk::Transform::PixelFormatConverter
