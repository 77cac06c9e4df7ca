// Look files through the image SDK's look input and output.
#include "Look/LookFile.h"

#include "Logger.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "Result.h"
#include "Utils/IoUtils.h"
#include "Json/JsonUtils.h"

#include <ZorvImageSdk/Look/IO.h>
#include <ZorvImageSdk/Look/Manipulator.h>
#include <ZorvImageSdk/Look/Names.h>
#include <ZorvImageSdk/Memory.h>
#include <ZorvImageSdk/Platform.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

namespace QorLib::Look {

namespace {

namespace Zis = ZorvImageSdk;
using Sdk::StaticIMetaElementConverter;
using Zis::SharedPtr;

constexpr char kKlk4Tag[] = "3KLK";
constexpr char kKlk4cTag[] = "4KLK";
constexpr char kXlkTag[] = "KOLK";

// The three SDK texts of a colour space, kept alive while the SDK reads them.
class ColorSpaceRef {
public:
    explicit ColorSpaceRef(const Processing::ColorSpace& cs)
        : m_primaries(toString(cs.primaries)), m_whitePoint(toString(cs.whitePoint)),
          m_transferCurve(toString(cs.transferCurve)) {}
    Zis::Metadata::Structural::ColorSpaceRef get() const {
        return {m_primaries.c_str(), m_whitePoint.c_str(), m_transferCurve.c_str()};
    }

private:
    std::string m_primaries, m_whitePoint, m_transferCurve;
};

class LookMemBlock final : public Zis::Object<Zis::Platform::IMemoryBlock> {
public:
    explicit LookMemBlock(std::size_t size) : m_bytes(size, 0) {}
    Zis::Types::UUID platformId() const override { return Zis::Platform::Cpu::platformId(); }
    std::size_t size() const override { return m_bytes.size(); }
    const void* data() const override { return m_bytes.data(); }
    void* data() override { return m_bytes.data(); }
    void* platformData(const Zis::Types::UUID&) const override { return nullptr; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Hands the SDK's look writers plain byte vectors; lives for one call.
class LookMemoryAllocator final : public Zis::Object<Zis::Platform::IMemoryAllocator> {
public:
    Zis::Types::UUID platformId() const override { return Zis::Platform::Cpu::platformId(); }
    Zis::Result alloc(std::size_t size, SharedPtr<Zis::Platform::IMemoryBlock>& block) override {
        auto made = Zis::makeShared<LookMemBlock>(size);
        if (!made)
            return notImplemented();
        block = std::move(made);
        return {};
    }
    Zis::Result allocAligned(std::size_t, std::size_t, SharedPtr<Zis::Platform::IMemoryBlock>&) override {
        return notImplemented();
    }
    Zis::Result allocPitched(std::size_t, std::size_t, std::size_t&,
                             SharedPtr<Zis::Platform::IMemoryBlock>&) override {
        return notImplemented();
    }
    Zis::Result allocWithOffset(std::size_t, std::size_t, std::size_t&, std::size_t&,
                                SharedPtr<Zis::Platform::IMemoryBlock>&) override {
        return notImplemented();
    }
    Zis::Result free(SharedPtr<Zis::Platform::IMemoryBlock>) override { return notImplemented(); }
    Zis::Result clearCache() override { return {}; }

private:
    static Zis::Result notImplemented() {
        return Zis::Result(Zis::Result::NotImplemented, "Not implemented");
    }
};

using Writer = Zis::Result (*)(const SharedPtr<const Zis::Metadata::IMetaElement>&,
                               const SharedPtr<Zis::Platform::IMemoryAllocator>&,
                               SharedPtr<Zis::Platform::IMemoryBlock>&);

// The written bytes, or the SDK's failure.
Zis::Result write(Writer writer, const SharedPtr<const Zis::Metadata::IMetaElement>& element,
                  std::vector<std::uint8_t>& bytes) {
    SharedPtr<Zis::Platform::IMemoryAllocator> allocator = Zis::makeShared<LookMemoryAllocator>();
    SharedPtr<Zis::Platform::IMemoryBlock> block;
    Zis::Result result = writer(element, allocator, block);
    if (!result)
        return result;
    auto* ours = dynamic_cast<LookMemBlock*>(block.get());
    if (!ours)
        return Zis::Result(Zis::Result::GeneralError, "Look writer handed back a foreign block.");
    bytes = ours->take();
    return result;
}

Sdk::LookDescriptor toLook(const SharedPtr<Zis::Metadata::IMetaElement>& element) {
    return StaticIMetaElementConverter::toLookDescriptor(*element);
}

// A name fit to be a file name in a folder the user chose: the last path component of the given
// name, never empty, "." or "..", nor containing control characters.
std::string safeFileName(const std::string& name, const char* fallback) {
    std::string last = std::filesystem::path(name).filename().string();
    const bool control = std::any_of(
        last.begin(), last.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (last.empty() || last == "." || last == ".." || control)
        return fallback;
    return last;
}

CubeFile cubeFile(const Sdk::LookDescriptor& look, const Processing::ColorSpace& colorSpace,
                  const Sdk::Lut3d& lut, bool withCdl, bool withConversion, const char* fixedName) {
    Sdk::LookDescriptor temporary;
    temporary.description = look.description;
    temporary.sourceColorSpace = look.sourceColorSpace;
    temporary.targetColorSpace = colorSpace;
    bool cdlIncluded = false;
    if (withCdl) {
        for (const Sdk::LookOperator& op : look.operatorList)
            if (const auto* cdl = std::get_if<Sdk::Cdl>(&op)) {
                temporary.operatorList.emplace_back(*cdl);
                cdlIncluded = true;
                break;
            }
    }
    temporary.operatorList.emplace_back(lut);

    SharedPtr<Zis::Metadata::IMetaElement> element = StaticIMetaElementConverter::toIMetaElement(temporary);
    // A CDL that cannot be burnt in (a value out of range) fails the cube: written without it, the LUT would
    // pass for the look it is not.
    if (cdlIncluded) {
        SharedPtr<Zis::Metadata::IMetaElement> burnt;
        const Zis::Result burn = Zis::Look::Manipulator::burnCdlInto3dLut(element, burnt);
        if (!burn)
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Error creating Cube File: " << burn.msg());
        element = burnt;
    }
    if (withConversion) {
        const ColorSpaceRef target(colorSpace);
        SharedPtr<Zis::Metadata::IMetaElement> burnt;
        if (Zis::Look::Manipulator::burnColorSpaceConversionInto3dLut(element, target.get(), burnt))
            element = burnt;
    }
    CubeFile file;
    const Zis::Result result = write(&Zis::Look::IO::createAdobeCube, element, file.data);
    if (!result)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Error creating Cube File: " << result.msg());
    file.designData = lut.designData;
    std::string name = fixedName;
    if (lut.lutFileName && !lut.lutFileName->empty()) {
        name = *lut.lutFileName;
        if (getExtension(name) == ".cube")
            name.resize(name.size() - 5);
    }
    // LUT names come from clip metadata: never let one reach outside the caller's folder.
    file.name = safeFileName(name, fixedName);
    return file;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        if (at > start)
            result.push_back(line.substr(start, at - start));
    }
    return result;
}

// "nan", "-inf", "Infinity" and the like: a number no LUT entry can be.
bool isNonFiniteWord(std::string_view word) {
    if (!word.empty() && (word.front() == '+' || word.front() == '-'))
        word.remove_prefix(1);
    const std::string lower = asciiLower(word);
    return lower.rfind("nan", 0) == 0 || lower == "inf" || lower == "infinity";
}

[[noreturn]] void cubeError(std::size_t line, const std::string& what) {
    QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Error parsing Cube file: Line " << line << ": " << what);
}

} // namespace

std::string normalCubeText(ByteSpan bytes, std::vector<std::string>& warnings) {
    std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (input.substr(0, 3) == "\xEF\xBB\xBF")
        input.remove_prefix(3);
    // Text in another encoding, by its byte order mark (UTF-32 first: its little-endian mark begins as
    // UTF-16's does). Read as UTF-8 it would only give a keyword of odd bytes.
    using namespace std::string_view_literals;
    for (const auto& [mark, encoding] :
         {std::pair{"\xFF\xFE\0\0"sv, "UTF-32"}, std::pair{"\0\0\xFE\xFF"sv, "UTF-32"},
          std::pair{"\xFF\xFE"sv, "UTF-16"}, std::pair{"\xFE\xFF"sv, "UTF-16"}})
        if (input.starts_with(mark))
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                         "Error parsing Cube file: the file is "
                             << encoding << " text (it begins with a " << encoding
                             << " byte order mark), not the UTF-8 or ASCII text a cube "
                                "file is read as; save it as UTF-8.");

    std::string text;
    text.reserve(input.size() + 16);
    std::size_t lineNumber = 0;
    std::size_t outside = 0;
    std::size_t firstOutsideLine = 0;
    std::size_t at = 0;
    while (at < input.size()) {
        // Lines end in LF, CR LF or a lone CR (older Mac tools).
        std::size_t end = input.find_first_of("\r\n", at);
        const std::string_view line =
            input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (end == std::string_view::npos)
            at = input.size();
        else
            at = end + ((input[end] == '\r' && end + 1 < input.size() && input[end + 1] == '\n') ? 2 : 1);
        ++lineNumber;

        const std::vector<std::string_view> parts = words(line);
        if (parts.empty() || parts.front().front() == '#') {
            text += '\n';
            continue;
        }
        const std::string_view first = parts.front();
        const char c = first.front();
        const bool number =
            (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || isNonFiniteWord(first);
        if (number) {
            for (const std::string_view word : parts) {
                if (isNonFiniteWord(word))
                    cubeError(lineNumber,
                              "bad number '" + std::string(word) + "': LUT entries must be finite.");
                double value = 0;
                const char* begin = word.data() + (word.front() == '+' ? 1 : 0);
                const auto [next, ec] = std::from_chars(begin, word.data() + word.size(), value);
                if (ec == std::errc() && next == word.data() + word.size() && (value < 0.0 || value > 1.0)) {
                    if (outside++ == 0)
                        firstOutsideLine = lineNumber;
                }
            }
            text.append(line);
            text += '\n';
            continue;
        }
        if (first == "LUT_3D_INPUT_RANGE") {
            // The one-number-per-end form of the domain keywords; only the domain 0 to 1 is read.
            double low = -1;
            double high = -1;
            if (parts.size() == 3) {
                std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), low);
                std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), high);
            }
            if (low != 0.0 || high != 1.0)
                cubeError(lineNumber, "only the input range 0 to 1 is supported (LUT_3D_INPUT_RANGE).");
            text += '\n';
            continue;
        }
        text.append(line);
        text += '\n';
    }
    if (outside > 0)
        warnings.push_back("Cube file: " + std::to_string(outside) +
                           " LUT values lie outside 0 to 1 (first on line " +
                           std::to_string(firstOutsideLine) + "); they are clamped to 0 to 1.");
    return text;
}

Format LookFile::lookFileFormat(ByteSpan bytes) {
    if (bytes.size() <= 4)
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "File content too small, couldn't determine file format.");
    const auto tagIs = [&](const char* tag) { return std::memcmp(bytes.data(), tag, 4) == 0; };
    if (tagIs(kKlk4cTag))
        return Format::Klk4c;
    if (tagIs(kKlk4Tag))
        return Format::Klk4;
    if (tagIs(kXlkTag))
        return Format::Xlk;
    return Format::Cube;
}

Sdk::LookDescriptor LookFile::parseKlk2(ByteSpan bytes) {
    SharedPtr<Zis::Metadata::IMetaElement> element;
    const Zis::Result result = Zis::Look::IO::parseKlk2Look(bytes.data(), bytes.size(), element);
    if (!result)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't parse Klk2 look file: " << result.msg());
    return toLook(element);
}

Sdk::LookDescriptor LookFile::parseKlk4(ByteSpan bytes) {
    SharedPtr<Zis::Metadata::IMetaElement> element;
    const Zis::Result result = Zis::Look::IO::parseKlk4Look(bytes.data(), bytes.size(), element);
    if (!result)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't parse Klk4 look file: " << result.msg());
    return toLook(element);
}

Sdk::LookDescriptor LookFile::parseZorvLook(ByteSpan bytes) {
    switch (lookFileFormat(bytes)) {
    case Format::Xlk:
        return parseKlk2(bytes);
    case Format::Klk4:
    case Format::Klk4c:
        return parseKlk4(bytes);
    default:
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "parseZorvLook: file isn't an ZorvLookFile.");
    }
}

Sdk::LookDescriptor LookFile::parseCube(ByteSpan bytes, const Processing::ColorSpace& source,
                                        const Processing::ColorSpace& target,
                                        std::vector<std::string>* warnings) {
    const ColorSpaceRef from(source), to(target);
    std::vector<std::string> notes;
    const std::string text = normalCubeText(bytes, notes);
    for (const std::string& note : notes) {
        if (warnings != nullptr)
            warnings->push_back(note);
        else
            QORLIB_LOG(LogLevel::Warning, note.c_str());
    }
    SharedPtr<Zis::Metadata::IMetaElement> element;
    const Zis::Result result =
        Zis::Look::IO::parseAdobeCube(text.data(), text.size(), from.get(), to.get(), element);
    // The reason may quote the file's bytes, which need not be UTF-8.
    if (!result)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                     "Error parsing Cube file: " << JsonUtils::validUtf8Text(result.msg()));
    return toLook(element);
}

std::vector<std::uint8_t> LookFile::createZorvLookFile(const Sdk::LookDescriptor& look) {
    bool klk4 = false;
    bool decided = false;
    if (look.lookFilename) {
        const std::string extension = getExtension(*look.lookFilename);
        if (extension == ".xlk") {
            decided = true;
        } else if (extension == ".klk4" || extension == ".klk4c") {
            klk4 = decided = true;
        }
    }
    if (!decided)
        klk4 = look.sourceColorSpace == look.targetColorSpace ||
               look.sourceColorSpace == Sdk::SupportedColorSpaces::gmx4_d65_kurv4();
    std::vector<std::uint8_t> bytes;
    try {
        const SharedPtr<const Zis::Metadata::IMetaElement> element =
            StaticIMetaElementConverter::toIMetaElement(look);
        const Zis::Result result =
            write(klk4 ? &Zis::Look::IO::createKlk4Look : &Zis::Look::IO::createKlk2Look, element, bytes);
        // The callers only see that no file came out; the reason (a CDL out of range) is told here.
        if (!result) {
            bytes.clear();
            QORLIB_LOG(LogLevel::Warning, "The look cannot be written as a look file: " << result.msg());
        }
    } catch (const std::exception&) {
        bytes.clear();
    }
    return bytes;
}

std::vector<CubeFile> LookFile::extractCubeLuts(const Sdk::LookDescriptor& look, bool burnCdl) {
    const auto hasDrtPair =
        std::any_of(look.operatorList.begin(), look.operatorList.end(), [](const auto& op) {
            const auto* transform = std::get_if<Sdk::ColorSpaceTransform>(&op);
            return transform && std::holds_alternative<Sdk::CustomDrtLuts>(*transform);
        });
    const Processing::ColorSpace& plainSpace = hasDrtPair ? look.sourceColorSpace : look.targetColorSpace;
    const bool convert = !hasDrtPair &&
                         look.sourceColorSpace == Sdk::SupportedColorSpaces::gmx4_d65_kurv4() &&
                         look.targetColorSpace != Sdk::SupportedColorSpaces::gmx4_d65_kurv4();
    std::vector<CubeFile> files;
    for (const Sdk::LookOperator& op : look.operatorList) {
        if (const auto* lut = std::get_if<Sdk::Lut3d>(&op)) {
            files.push_back(cubeFile(look, plainSpace, *lut, burnCdl, convert, "lut3d"));
        } else if (const auto* transform = std::get_if<Sdk::ColorSpaceTransform>(&op)) {
            if (const auto* pair = std::get_if<Sdk::CustomDrtLuts>(transform)) {
                files.push_back(cubeFile(look, pair->hdrLut3d.targetColorSpace, pair->hdrLut3d.lut3d, false,
                                         false, "hdrLut3d"));
                files.push_back(cubeFile(look, pair->sdrLut.targetColorSpace, pair->sdrLut.lut3d, false,
                                         false, "sdrLut3d"));
            }
        }
    }
    return files;
}

} // namespace QorLib::Look
