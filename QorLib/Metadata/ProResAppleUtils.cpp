// The ProRes flavours' four-character codec types.
#include "Metadata/ProResAppleUtils.h"

#include "Result.h"

namespace QorLib {

namespace {
constexpr std::uint32_t fourCc(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}
} // namespace

std::uint32_t getCoreMediaVideoCodec(Clip::VideoCodec codec) {
    switch (codec) {
    case Clip::VideoCodec::ProRes422:
        return fourCc("apcn");
    case Clip::VideoCodec::ProRes422HQ:
        return fourCc("apch");
    case Clip::VideoCodec::ProRes422LT:
        return fourCc("apcs");
    case Clip::VideoCodec::ProRes422Proxy:
        return fourCc("apco");
    case Clip::VideoCodec::ProRes4444:
        return fourCc("ap4h");
    case Clip::VideoCodec::ProRes4444XQ:
        return fourCc("ap4x");
    default:
        break;
    }
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unexpected video codec value");
}

} // namespace QorLib
