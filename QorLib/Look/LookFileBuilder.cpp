// Look-file assembly from LUTs and their roles.
#include "Look/LookFileBuilder.h"

#include "Metadata/Sdk/ColorSpace.h"
#include "Result.h"
#include "ScopeGuard.h"

#include <algorithm>
#include <array>
#include <utility>

namespace QorLib::Look {

namespace {

namespace Spaces = Sdk::SupportedColorSpaces;
using Processing::ColorSpace;

constexpr std::int64_t kNone = -1;

constexpr std::array<ColorSpace, 2> kHdrSpaces{Spaces::rec2020_d65_hlg(), Spaces::rec2020_d65_pq()};
constexpr std::array<ColorSpace, 2> kSdrSpaces{Spaces::rec709_d65_bt1886(), Spaces::rec2020_d65_bt1886()};
constexpr std::array<ColorSpace, 8> kDisplaySpaces{Spaces::rec709_d65_bt1886(), Spaces::rec2020_d65_bt1886(),
                                                   Spaces::rec2020_d65_pq(),    Spaces::rec2020_d65_hlg(),
                                                   Spaces::p3_dci_dci(),        Spaces::p3_d65_dci(),
                                                   Spaces::p3_d60_dci(),        Spaces::p3_d65_pq()};

template <std::size_t N> bool isValidSpace(const ColorSpace& space, const std::array<ColorSpace, N>& list) {
    return std::find(list.begin(), list.end(), space) != list.end();
}

} // namespace

struct LookFileBuilder::State {
    std::vector<Sdk::CustomLut3d> luts;
    std::string lookNote;
    std::optional<Sdk::Cdl> cdl;
    std::int64_t hdrLutIndex = kNone;
    std::int64_t sdrLutIndex = kNone;
    std::int64_t logLutIndex = kNone;
    std::int64_t displayLutIndex = kNone;
};

LookFileBuilder::LookFileBuilder() : m_state(std::make_unique<State>()) {}
LookFileBuilder::~LookFileBuilder() = default;

std::vector<std::string> LookFileBuilder::addLut(ByteSpan cube, const ColorSpace& target,
                                                 const std::string& lutFileName, const std::string& designKey,
                                                 ByteSpan designData) {
    std::vector<std::string> warnings;
    Sdk::LookDescriptor parsed = LookFile::parseCube(cube, Spaces::gmx3_d65_kurv3(), target, &warnings);
    if (parsed.operatorList.empty())
        throw std::bad_variant_access();
    Sdk::CustomLut3d lut{std::get<Sdk::Lut3d>(std::move(parsed.operatorList.back())), target};
    if (!lutFileName.empty())
        lut.lut3d.lutFileName = lutFileName;
    if (!designKey.empty())
        lut.lut3d.designKey = designKey;
    lut.lut3d.designData.assign(designData.begin(), designData.end());

    State& s = *m_state;
    const auto isFree = [&](std::int64_t index) { return index == kNone && s.displayLutIndex == kNone; };
    std::int64_t* role = nullptr;
    if (isValidSpace(target, kHdrSpaces) && isFree(s.hdrLutIndex))
        role = &s.hdrLutIndex;
    else if (isValidSpace(target, kSdrSpaces) && isFree(s.sdrLutIndex))
        role = &s.sdrLutIndex;
    else if (target == Spaces::gmx4_d65_kurv4() && isFree(s.logLutIndex))
        role = &s.logLutIndex;
    else if (isValidSpace(target, kDisplaySpaces) && s.luts.empty())
        role = &s.displayLutIndex;
    else
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "Invalid target color space, or LUT already set!");
    *role = static_cast<std::int64_t>(s.luts.size());
    s.luts.push_back(std::move(lut));
    return warnings;
}

void LookFileBuilder::setLookNote(std::string note) {
    m_state->lookNote = std::move(note);
}

void LookFileBuilder::setCdl(const Sdk::Cdl& cdl) {
    m_state->cdl = cdl;
}

void LookFileBuilder::reset() {
    m_state = std::make_unique<State>();
}

std::optional<Format> LookFileBuilder::lookFileFormat() const {
    const State& s = *m_state;
    switch (s.luts.size()) {
    case 1:
        return s.luts.front().targetColorSpace == Spaces::gmx4_d65_kurv4() ? Format::Klk4 : Format::Xlk;
    case 2:
        if (s.sdrLutIndex != kNone && s.hdrLutIndex != kNone)
            return Format::Klk4c;
        return std::nullopt;
    case 3:
        if (s.logLutIndex != kNone && s.sdrLutIndex != kNone && s.hdrLutIndex != kNone)
            return Format::Klk4c;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::vector<std::uint8_t> LookFileBuilder::generateLookFile() {
    ScopeGuard resetOnExit([this] { reset(); });
    const std::optional<Format> format = lookFileFormat();
    if (!format)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Look file builder not ready.");

    State& s = *m_state;
    Sdk::LookDescriptor look;
    look.description = std::move(s.lookNote);
    if (s.cdl)
        look.operatorList.emplace_back(*s.cdl);
    switch (*format) {
    case Format::Klk4:
        look.sourceColorSpace = look.targetColorSpace = Spaces::gmx4_d65_kurv4();
        look.operatorList.emplace_back(std::move(s.luts.front().lut3d));
        break;
    case Format::Xlk:
        look.sourceColorSpace = Spaces::gmx3_d65_kurv3();
        look.targetColorSpace = s.luts.front().targetColorSpace;
        look.operatorList.emplace_back(std::move(s.luts.front().lut3d));
        break;
    default: {
        Sdk::CustomLut3d& sdr = s.luts[static_cast<std::size_t>(s.sdrLutIndex)];
        Sdk::CustomLut3d& hdr = s.luts[static_cast<std::size_t>(s.hdrLutIndex)];
        look.sourceColorSpace = Spaces::gmx4_d65_kurv4();
        look.targetColorSpace = sdr.targetColorSpace;
        if (s.logLutIndex != kNone)
            look.operatorList.emplace_back(std::move(s.luts[static_cast<std::size_t>(s.logLutIndex)].lut3d));
        look.operatorList.emplace_back(
            Sdk::ColorSpaceTransform(Sdk::CustomDrtLuts{std::move(sdr), std::move(hdr)}));
        break;
    }
    }
    return LookFile::createZorvLookFile(look);
}

} // namespace QorLib::Look
