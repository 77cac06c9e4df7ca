// Look files of the stand-in: .cube texts and KLK2/KLK4 looks read, written and read back, and damaged
// input (CDL values out of range among it) refused with a message instead of being read past its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZorvImageSdk/Look/IO.h"
#include "ZorvImageSdk/Look/Manipulator.h"
#include "ZorvImageSdk/Look/Names.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Xml.h"
#include "ZorvImageSdk/Platform.h"

using namespace ZorvImageSdk;
using namespace ZorvImageSdk::Metadata;
namespace E = ZorvImageSdk::Look::Elements;
namespace P = ZorvImageSdk::Look::Properties;

namespace {

class HeapBlock final : public Object<Platform::IMemoryBlock> {
public:
    explicit HeapBlock(std::size_t size) : bytes_(size) {}
    Types::UUID platformId() const override { return Platform::Cpu::platformId(); }
    std::size_t size() const override { return bytes_.size(); }
    const void* data() const override { return bytes_.data(); }
    void* data() override { return bytes_.data(); }
    void* platformData(const Types::UUID&) const override { return nullptr; }

private:
    std::vector<uint8_t> bytes_;
};

class HeapAllocator final : public Object<Platform::IMemoryAllocator> {
public:
    bool fail = false;
    Types::UUID platformId() const override { return Platform::Cpu::platformId(); }
    Result alloc(std::size_t size, SharedPtr<Platform::IMemoryBlock>& block) override {
        if (fail)
            return Result(Result::OutOfBounds, "no memory");
        block = makeShared<HeapBlock>(size);
        return {};
    }
    Result allocAligned(std::size_t, std::size_t, SharedPtr<Platform::IMemoryBlock>&) override {
        return no();
    }
    Result allocPitched(std::size_t, std::size_t, std::size_t&, SharedPtr<Platform::IMemoryBlock>&) override {
        return no();
    }
    Result allocWithOffset(std::size_t, std::size_t, std::size_t&, std::size_t&,
                           SharedPtr<Platform::IMemoryBlock>&) override {
        return no();
    }
    Result free(SharedPtr<Platform::IMemoryBlock>) override { return no(); }
    Result clearCache() override { return {}; }

private:
    static Result no() { return Result(Result::NotImplemented, "Not implemented"); }
};

const Structural::ColorSpaceRef kGmx4{"GMX4", "D65", "Kurv4"};
const Structural::ColorSpaceRef kRec709{"Rec.709", "D65", "BT.1886"};

std::string xml(const SharedPtr<IMetaElement>& e) {
    return to_xml(e, true).str();
}

std::vector<uint8_t> bytesOf(const SharedPtr<Platform::IMemoryBlock>& block) {
    const auto* p = static_cast<const uint8_t*>(block->data());
    return {p, p + block->size()};
}

using CreateFn = Result (*)(const SharedPtr<const IMetaElement>&,
                            const SharedPtr<Platform::IMemoryAllocator>&, SharedPtr<Platform::IMemoryBlock>&);

std::vector<uint8_t> create(CreateFn fn, const SharedPtr<IMetaElement>& look) {
    SharedPtr<Platform::IMemoryBlock> block;
    const Result r = fn(look, makeShared<HeapAllocator>(), block);
    EXPECT_TRUE(r) << r.msg();
    return block ? bytesOf(block) : std::vector<uint8_t>();
}

SharedPtr<IMetaElement> parseCube(const std::string& text, Result* result = nullptr) {
    SharedPtr<IMetaElement> look;
    const Result r = Look::IO::parseAdobeCube(text.data(), text.size(), kGmx4, kRec709, look);
    if (result)
        *result = r;
    return look;
}

// A 2-point cube whose entry i has the value i / 8 in red, (7 - i) / 8 in green and 0.5 in blue.
std::string rampCube(const std::string& header = "") {
    std::string text = header + "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        text += std::to_string(i / 8.0) + " " + std::to_string((7 - i) / 8.0) + " 0.5\n";
    return text;
}

Types::UInt16Array lutData(const SharedPtr<IMetaElement>& look) {
    const auto lut = look->subElement(E::operatorList())->subElement(E::lut3d());
    return property_get<Types::UInt16Array>(*lut, P::data());
}

// A look holding a CDL, a 3D LUT with design data and a display-rendering pair.
SharedPtr<IMetaElement> fullLook() {
    auto look = parseCube(rampCube("TITLE \"Day\"\n"));
    auto operators = look->subElement(E::operatorList());
    auto lut = operators->subElement(E::lut3d());
    operators->removeSubElement(0);
    auto cdl = operators->createSubElement(E::cdl());
    auto sop = cdl->createSubElement(E::sopNode());
    property_set(*sop, P::cdlSlope(), Types::FloatArray{1.1f, 1.0f, 0.9f});
    property_set(*sop, P::cdlOffset(), Types::FloatArray{0.0f, 0.01f, 0.0f});
    property_set(*sop, P::cdlPower(), Types::FloatArray{1.0f, 1.0f, 1.2f});
    property_set(*cdl->createSubElement(E::satNode()), P::cdlSaturation(), 0.8f);
    operators->append(lut);
    auto pair = operators->createSubElement(E::colorSpaceTransform())->createSubElement(E::customDrtLuts());
    for (const char* name : {E::sdrLut3d(), E::hdrLut3d()})
        pair->createSubElement(name)->append(lut->copy());
    property_set(*lut, P::designData(), Types::Blob{1, 2, 3});
    return look;
}

TEST(LookIOTest, CubeTextBecomesALookWithOne16BitLut) {
    for (const std::string& text :
         {rampCube("TITLE \"Night\"\n# comment\n\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"),
          std::string("TITLE \"Night\"\r\nLUT_3D_SIZE 2\r\n") +
              rampCube().substr(std::strlen("LUT_3D_SIZE 2\n"))}) {
        Result r;
        const auto look = parseCube(text, &r);
        ASSERT_TRUE(r) << r.msg();
        EXPECT_EQ(property_get<std::string>(*look, P::description()), "Night");
        const auto lut = look->subElement(E::operatorList())->subElement(E::lut3d());
        EXPECT_EQ(property_get<uint32_t>(*lut, P::meshPoints()), 2u);
        EXPECT_EQ(property_get<uint32_t>(*lut, P::scalingFactor()), 65535u);
        const auto data = lutData(look);
        ASSERT_EQ(data.size(), 24u);
        EXPECT_EQ(data[0], 0);
        EXPECT_EQ(data[1], 57343); // 7/8 of 65535
        EXPECT_EQ(data[21], 57343);
        EXPECT_EQ(data[23], 32768);
        EXPECT_EQ(property_get<std::string>(*look->subElement(E::targetColorSpace()), "colorPrimaries"),
                  "Rec.709");
    }
}

// A few bytes naming the largest table (256 points, 100 MB of entries) are refused as short without the
// table being asked for: the parse runs in a child whose address space has room for 32 MB more, where
// asking for the table ends the child. (AddressSanitizer keeps its own reserve: no limit can be set then.)
TEST(LookIOTest, AShortFileNeverAsksForItsTable) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#endif
#endif
    const std::string text = "LUT_3D_SIZE\t256\n0 0 0\n";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlimit limit{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t{32} << 20), RLIM_INFINITY};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        try {
            Result r;
            parseCube(text, &r);
            _exit(!r && std::string(r.msg()).find("Expected 16777216 LUT entries, found 1") !=
                              std::string::npos
                      ? 0
                      : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another message, 2: the table was asked for, 3: no limit set";
}

TEST(LookIOTest, DamagedCubeTextIsRefusedWithTheLine) {
    const std::string eight = rampCube().substr(std::strlen("LUT_3D_SIZE 2\n"));
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "No LUT_3D_SIZE"},
        {"LUT_3D_SIZE 2\n0 0 0\n", "Expected 8 LUT entries, found 1"},
        {rampCube() + "0 0 0\n", "Line 10: more than 8"},
        {"0 0 0\n" + rampCube(), "Line 1: LUT data before"},
        {"LUT_3D_SIZE 1\n", "from 2 to 256"},
        {"LUT_3D_SIZE 257\n", "from 2 to 256"},
        {"LUT_3D_SIZE 4294967297\n", "from 2 to 256"},
        {"LUT_1D_SIZE 4\n", "1D LUTs"},
        {"DOMAIN_MAX 2 2 2\n" + rampCube(), "domain"},
        {"LUT_3D_INPUT_RANGE 0 4\n" + rampCube(), "unknown keyword 'LUT_3D_INPUT_RANGE'"},
        {"LUT_3D_SIZE 2\n0 0\n" + eight, "Line 2: expected three numbers"},
        {"LUT_3D_SIZE 2\n0 0 0 0\n" + eight, "Line 2: expected three numbers"},
        {"LUT_3D_SIZE 2\n-inf 0 0\n" + eight, "Line 2: expected three numbers"},
        {"LUT_3D_SIZE 2\n0 0 0\nTITLE \"x\"\n" + eight, "Line 3: keyword after LUT data"},
        {"TITLE Night\n" + rampCube(), "quoted"},
    };
    for (const auto& c : cases) {
        Result r;
        parseCube(c.text, &r);
        EXPECT_FALSE(r) << c.text;
        EXPECT_NE(std::string(r.msg()).find(c.message), std::string::npos) << r.msg();
    }
}

TEST(LookIOTest, CubeWrittenFromALookReadsBackToTheSameLut) {
    auto look = parseCube(rampCube("TITLE \"A \"quoted\" one\"\n"));
    ASSERT_TRUE(look);
    const auto bytes = create(&Look::IO::createAdobeCube, look);
    const std::string text(bytes.begin(), bytes.end());
    // Quotes inside the title would end it early; 16-bit entries give 0.874998 for 7/8.
    EXPECT_EQ(text.rfind("TITLE \"A  quoted  one\"\nLUT_3D_SIZE 2\n0.000000 0.874998 0.500008\n", 0), 0u)
        << text;
    Result r;
    const auto back = parseCube(text, &r);
    ASSERT_TRUE(r) << r.msg();
    EXPECT_EQ(lutData(back), lutData(look));
}

TEST(LookIOTest, BinaryLooksReadBackUnchangedUnderTheirTags) {
    const auto look = fullLook();
    const auto withoutPair = parseCube(rampCube());
    const struct {
        CreateFn create;
        SharedPtr<IMetaElement> look;
        const char* tag;
        Result (*parse)(const void*, std::size_t, SharedPtr<IMetaElement>&);
        Result (*wrongParse)(const void*, std::size_t, SharedPtr<IMetaElement>&);
    } cases[] = {
        {&Look::IO::createKlk4Look, look, "4KLK", &Look::IO::parseKlk4Look, &Look::IO::parseKlk2Look},
        {&Look::IO::createKlk4Look, withoutPair, "3KLK", &Look::IO::parseKlk4Look, &Look::IO::parseKlk2Look},
        {&Look::IO::createKlk2Look, look, "KOLK", &Look::IO::parseKlk2Look, &Look::IO::parseKlk4Look},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const auto bytes = create(c.create, c.look);
        ASSERT_GT(bytes.size(), 4u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.tag);
        SharedPtr<IMetaElement> back;
        const Result r = c.parse(bytes.data(), bytes.size(), back);
        ASSERT_TRUE(r) << r.msg();
        EXPECT_EQ(xml(back), xml(c.look));
        SharedPtr<IMetaElement> none;
        EXPECT_FALSE(c.wrongParse(bytes.data(), bytes.size(), none));
        EXPECT_FALSE(none);
    }
}

TEST(LookIOTest, DamagedLookFilesAreRefusedNotReadPast) {
    const auto bytes = create(&Look::IO::createKlk4Look, fullLook());
    SharedPtr<IMetaElement> out;
    // Every cut-off length, and every single byte raised, fails cleanly or still gives a look.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(Look::IO::parseKlk4Look(bytes.data(), n, out)) << n;
    for (std::size_t i = 4; i < bytes.size(); ++i) {
        auto damaged = bytes;
        damaged[i] = static_cast<uint8_t>(damaged[i] + 0x80);
        SharedPtr<IMetaElement> look;
        if (Look::IO::parseKlk4Look(damaged.data(), damaged.size(), look)) {
            EXPECT_TRUE(look);
        }
    }
    EXPECT_FALSE(out);
}

TEST(LookIOTest, WritersRefuseWhatWouldNotReadBack) {
    auto badLut = parseCube(rampCube());
    property_set(*badLut->subElement(E::operatorList())->subElement(E::lut3d()), P::meshPoints(),
                 uint32_t{3});
    auto noLook = makeMetaElement("somethingElse");
    auto allocator = makeShared<HeapAllocator>();
    for (CreateFn fn : {&Look::IO::createKlk4Look, &Look::IO::createKlk2Look, &Look::IO::createAdobeCube}) {
        SharedPtr<Platform::IMemoryBlock> block;
        EXPECT_FALSE(fn(badLut, allocator, block));
        EXPECT_FALSE(fn(noLook, allocator, block));
        allocator->fail = true;
        const Result r = fn(parseCube(rampCube()), allocator, block);
        allocator->fail = false;
        EXPECT_STREQ(r.msg(), "no memory");
        EXPECT_FALSE(block);
    }
}

} // namespace

// The CDL values of a look file are checked as it is read: each one a finite number within the range a
// look's CDL may hold. A file's values are set by writing a look whose value under test is a marker and
// replacing the marker's bytes, as a damaged or hand-made file would hold them. The writers refuse what the
// reader would, and the burn of such a CDL into the LUT fails instead of computing inf - inf.
TEST(LookIOTest, CdlValuesOutsideTheLooksRangeAreRefused) {
    constexpr float kMarker = 0.8125f; // appears nowhere else in the look's bytes
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* property; // the value under test: the first of the triple, or the saturation
        float value;
        const char* message; // empty: the look is read
    } cases[] = {
        {"cdlPower", 3.0e23f,
         "CDL power (3e+23, 1, 1.2) is outside 0 to 16, the range a look's CDL may hold."},
        {"cdlPower", inf, "CDL power (inf, 1, 1.2) is outside 0 to 16"},
        {"cdlPower", -0.5f, "CDL power (-0.5, 1, 1.2) is outside 0 to 16"},
        {"cdlSlope", nan, "CDL slope (nan, 1, 0.9) is outside 0 to 16"},
        {"cdlSlope", -1.0f, "CDL slope (-1, 1, 0.9) is outside 0 to 16"},
        {"cdlOffset", -16.5f, "CDL offset (-16.5, 0.01, 0) is outside -16 to 16"},
        {"cdlOffset", -inf, "CDL offset (-inf, 0.01, 0) is outside -16 to 16"},
        {"cdlSaturation", 4.5f, "CDL saturation (4.5) is outside 0 to 4"},
        {"cdlSaturation", nan, "CDL saturation (nan) is outside 0 to 4"},
        {"cdlPower", 16.0f, ""},
        {"cdlPower", 0.0f, ""},
        {"cdlSlope", 0.0f, ""},
        {"cdlOffset", -16.0f, ""},
        {"cdlSaturation", 4.0f, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.value));
        const auto look = fullLook();
        const auto cdl = look->subElement(E::operatorList())->subElement(E::cdl());
        const bool saturation = std::string(c.property) == P::cdlSaturation();
        const auto node = cdl->subElement(saturation ? E::satNode() : E::sopNode());
        if (saturation) {
            property_set(*node, P::cdlSaturation(), kMarker);
        } else {
            auto triple = property_get<Types::FloatArray>(*node, c.property);
            triple[0] = kMarker;
            property_set(*node, c.property, triple);
        }
        auto bytes = create(&Look::IO::createKlk4Look, look);
        uint8_t marker[4], value[4];
        std::memcpy(marker, &kMarker, 4);
        std::memcpy(value, &c.value, 4);
        const auto at = std::search(bytes.begin(), bytes.end(), marker, marker + 4);
        ASSERT_NE(at, bytes.end());
        ASSERT_EQ(std::search(at + 1, bytes.end(), marker, marker + 4), bytes.end());
        std::copy(value, value + 4, at);

        SharedPtr<IMetaElement> read;
        const Result r = Look::IO::parseKlk4Look(bytes.data(), bytes.size(), read);
        if (*c.message == '\0') {
            EXPECT_TRUE(r) << r.msg();
            continue;
        }
        EXPECT_FALSE(r);
        EXPECT_FALSE(read);
        EXPECT_EQ(std::string(r.msg()).rfind(c.message, 0), 0u) << r.msg();

        // The same values given to the writers and the burn, as a look made in memory would hold them.
        if (saturation) {
            property_set(*node, P::cdlSaturation(), c.value);
        } else {
            auto triple = property_get<Types::FloatArray>(*node, c.property);
            triple[0] = c.value;
            property_set(*node, c.property, triple);
        }
        SharedPtr<Platform::IMemoryBlock> block;
        const Result written = Look::IO::createKlk2Look(look, makeShared<HeapAllocator>(), block);
        EXPECT_EQ(std::string(written.msg()), r.msg());
        EXPECT_FALSE(block);
        SharedPtr<IMetaElement> burnt;
        const Result burn = Look::Manipulator::burnCdlInto3dLut(look, burnt);
        EXPECT_EQ(std::string(burn.msg()), r.msg());
        EXPECT_FALSE(burnt);
    }
}
