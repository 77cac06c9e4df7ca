// Reading and writing looks: the binary look files and .cube texts.
#include "ZorvImageSdk/Look/IO.h"

#include <cstring>
#include <string>

#include "CubeText.h"
#include "LookElements.h"
#include "LookFileCodec.h"
#include "ZorvImageSdk/Look/Names.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"

namespace ZorvImageSdk::Look::IO {

namespace {

using namespace detail;

// Converts between look element trees and two external forms, tagged binary files and cube text.
// Reading a binary file goes through parseLook, which decodes the bytes and then checks the tree;
// writing goes through createLook, which checks the tree, picks the tag and encodes. The cube
// functions build a new look around one 3D LUT or take one out of a look. Both writing paths end
// in toBlock, which copies the bytes into memory from the caller's allocator. Each function hands
// its result to out only at the end, so a failure leaves the caller's pointer as it was.
constexpr std::string_view kKlk2Tag = "KOLK";
constexpr std::string_view kKlk4Tag = "3KLK";
constexpr std::string_view kKlk4DrtTag = "4KLK";

Result parseLook(const void* data, std::size_t size, std::initializer_list<std::string_view> tags,
                 SharedPtr<Metadata::IMetaElement>& out) {
    SharedPtr<Metadata::IMetaElement> look;
    if (Result r = decodeLookFile(static_cast<const uint8_t*>(data), size, tags, look); !r)
        return r;
    if (Result r = checkLook(*look); !r)
        return r;
    // The CDL values come from the file: checked here, so a look that cannot be rendered says so when read.
    if (Result r = checkCdls(*look); !r)
        return r;
    out = std::move(look);
    return Result::ok();
}

// Every 3D LUT anywhere in the look must match its mesh and every CDL be in range, so a written file always
// reads back.
Result checkLuts(const Metadata::IMetaElement& e) {
    // A LUT element ends the descent, and what was read into lut is dropped because only the
    // Result matters.
    if (std::strcmp(e.name(), Elements::lut3d()) == 0) {
        Lut3dData lut;
        return readLut3d(e, lut);
    }
    for (std::size_t i = 0; i < e.subElementCount(); ++i)
        if (Result r = checkLuts(*e.subElement(i)); !r)
            return r;
    return Result::ok();
}

// Looks at the direct children of each operator and stops at the first match. The operator list is
// used without a null test, so checkLook must have passed before.
bool hasDrtPair(const Metadata::IMetaElement& look) {
    const auto operators = look.subElement(Elements::operatorList());
    for (std::size_t i = 0; i < operators->subElementCount(); ++i)
        if (operators->subElement(i)->subElement(Elements::customDrtLuts()))
            return true;
    return false;
}

Result toBlock(const void* bytes, std::size_t size, const SharedPtr<Platform::IMemoryAllocator>& allocator,
               SharedPtr<Platform::IMemoryBlock>& out) {
    if (!allocator)
        return Result(Result::InvalidArgument, "No allocator given.");
    SharedPtr<Platform::IMemoryBlock> block;
    if (Result r = allocator->alloc(size, block); !r)
        return r;
    // The allocator is supplied by the caller, so its block is checked before the copy. A block
    // larger than asked for is accepted, and only its first size bytes are written.
    if (!block || block->size() < size || !block->data())
        return Result(Result::OutOfBounds,
                      "Allocator handed out no block of " + std::to_string(size) + " bytes.");
    std::memcpy(block->data(), bytes, size);
    out = std::move(block);
    return Result::ok();
}

Result createLook(const SharedPtr<const Metadata::IMetaElement>& look, bool klk4,
                  const SharedPtr<Platform::IMemoryAllocator>& allocator,
                  SharedPtr<Platform::IMemoryBlock>& out) {
    if (!look)
        return Result(Result::InvalidArgument, "No look given.");
    // The shape check comes first because hasDrtPair below depends on the operator list being
    // there.
    if (Result r = checkLook(*look); !r)
        return r;
    if (Result r = checkLuts(*look); !r)
        return r;
    if (Result r = checkCdls(*look); !r)
        return r;
    // The tag follows from the content: with klk4 set, a look with a customDrtLuts child under an
    // operator gets 4KLK and one without gets 3KLK. Without klk4 the look is not searched.
    const std::string_view tag = !klk4 ? kKlk2Tag : hasDrtPair(*look) ? kKlk4DrtTag : kKlk4Tag;
    const Types::Blob bytes = encodeLookFile(tag, *look);
    return toBlock(bytes.data(), bytes.size(), allocator, out);
}

} // namespace

Result parseKlk2Look(const void* data, std::size_t size, SharedPtr<Metadata::IMetaElement>& out) {
    // A file with either of the klk4 tags fails here on its tag, before its body is read.
    return parseLook(data, size, {kKlk2Tag}, out);
}

Result parseKlk4Look(const void* data, std::size_t size, SharedPtr<Metadata::IMetaElement>& out) {
    // Both tags lead to the same decoding, and the caller is not told which one was found.
    return parseLook(data, size, {kKlk4Tag, kKlk4DrtTag}, out);
}

Result parseAdobeCube(const void* data, std::size_t size, const Metadata::Structural::ColorSpaceRef& source,
                      const Metadata::Structural::ColorSpaceRef& target,
                      SharedPtr<Metadata::IMetaElement>& out) {
    const auto from = toTexts(source);
    const auto to = toTexts(target);
    if (!from || !to)
        return Result(Result::InvalidArgument, "Source and target colour space need all three texts.");
    // A null pointer with size 0 passes as empty text and is left to parseCube to judge.
    if (!data && size > 0)
        return Result(Result::InvalidArgument, "No cube text given.");
    CubeLut cube;
    if (Result r = parseCube(static_cast<const char*>(data), size, kLutScaling, cube); !r)
        return r;
    auto look = Metadata::makeMetaElement(Elements::lookDescriptor());
    // The title is kept as the look's description, which is where createAdobeCube looks for it
    // when writing.
    if (!cube.title.empty())
        Metadata::property_set(*look, Properties::description(), cube.title);
    auto operators = look->createSubElement(Elements::operatorList());
    auto lut = operators->createSubElement(Elements::lut3d());
    Metadata::property_set(*lut, Properties::meshPoints(), cube.size);
    // This is the same scaling that was handed to parseCube. Both must stay equal, or readers
    // would turn the stored codes into wrong 0..1 values.
    Metadata::property_set(*lut, Properties::scalingFactor(), kLutScaling);
    // The values are moved, not copied, so cube.values must not be used after this.
    lut->setProperty(Properties::data(), Metadata::makePropertyValue(std::move(cube.values)));
    look->append(colorSpaceElement(Elements::sourceColorSpace(), *from));
    look->append(colorSpaceElement(Elements::targetColorSpace(), *to));
    out = std::move(look);
    return Result::ok();
}

Result createKlk4Look(const SharedPtr<const Metadata::IMetaElement>& look,
                      const SharedPtr<Platform::IMemoryAllocator>& allocator,
                      SharedPtr<Platform::IMemoryBlock>& out) {
    return createLook(look, true, allocator, out);
}

Result createKlk2Look(const SharedPtr<const Metadata::IMetaElement>& look,
                      const SharedPtr<Platform::IMemoryAllocator>& allocator,
                      SharedPtr<Platform::IMemoryBlock>& out) {
    return createLook(look, false, allocator, out);
}

Result createAdobeCube(const SharedPtr<const Metadata::IMetaElement>& look,
                       const SharedPtr<Platform::IMemoryAllocator>& allocator,
                       SharedPtr<Platform::IMemoryBlock>& out) {
    if (!look)
        return Result(Result::InvalidArgument, "No look given.");
    if (Result r = checkLook(*look); !r)
        return r;
    // Only the first 3D LUT goes into the text. A CDL in the look is not applied, so a caller who
    // wants its effect in the cube runs burnCdlInto3dLut first.
    const auto lutElement = findOperator(*look, Elements::lut3d());
    if (!lutElement)
        return Result(Result::MissingMetadata, "Look has no 3D LUT to write as cube.");
    Lut3dData lut;
    if (Result r = readLut3d(*lutElement, lut); !r)
        return r;
    std::string title;
    // The result is not tested, so a look without a description is not refused for it.
    Metadata::property_get(*look, Properties::description(), title);
    const std::string text = writeCube(title, lut.meshPoints, lut.data.data(), lut.scalingFactor);
    return toBlock(text.data(), text.size(), allocator, out);
}

} // namespace ZorvImageSdk::Look::IO
