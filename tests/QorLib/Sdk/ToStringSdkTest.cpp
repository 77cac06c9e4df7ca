// Enum texts of the image SDK: every table row both ways, fallbacks with their warnings, failures.
#include <gtest/gtest.h>

#include "Logger.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "Result.h"

#include <ZorvImageSdk/Metadata/Structural.h>

#include <functional>
#include <string>
#include <vector>

using namespace QorLib;
namespace P = QorLib::Processing;

namespace {

// Enum values are turned into the image SDK's texts and back, and both the results and the
// warnings logged on the way are checked. CapturingListener stores what the library logs, and the
// fixture installs it as the global listener for the length of each test. Model enums try the SDK
// table first and then fall back to their JSON names with a warning, whereas the SDK's own enums
// fail at once and log nothing. An empty warning list therefore proves that the tables alone gave
// the answers.
class CapturingListener : public ILogListener {
public:
    void log(LogLevel level, const char* message, const char*, std::int32_t) override {
        entries.emplace_back(level, message);
    }
    std::vector<std::pair<LogLevel, std::string>> entries;
};

class ToStringSdkTest : public ::testing::Test {
protected:
    // The global listener is a pointer to a member of this fixture, so TearDown has to clear it
    // before the fixture is destroyed; otherwise later log calls would reach a dead object.
    void SetUp() override { setGlobalLogListener(&listener); }
    void TearDown() override { setGlobalLogListener(nullptr); }

    // Reading the texts also checks their level: an entry that is not a warning fails the test
    // that asks, even if its text is the expected one.
    std::vector<std::string> warnings() const {
        std::vector<std::string> texts;
        for (const auto& [level, text] : listener.entries) {
            EXPECT_EQ(level, LogLevel::Warning);
            texts.push_back(text);
        }
        return texts;
    }

    CapturingListener listener;
};

// Runs a call that should fail and hands back its message, checking on the way that the code is
// INVALID_VALUE. A call that returns normally yields "<no error>", so the caller's comparison
// fails with a readable text. Exceptions of other types are not caught here.
std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE);
        return e.msg();
    }
    return "<no error>";
}

// Every row converts both ways; where a value has two rows the first one is written.
template <typename E> void expectTableRoundTrips(const SdkTextTable<E>& table) {
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_EQ(fromString<E>(row.text), row.value);
        // The written text is not compared with the row's own, since a value's second row is
        // written with the text of the first. What must hold is that the written text leads back
        // to the same value.
        const std::string written = toString(row.value);
        EXPECT_EQ(fromString<E>(written), row.value);
    }
}

} // namespace

TEST_F(ToStringSdkTest, EveryRowOfEveryTableConvertsBothWaysWithoutWarnings) {
    expectTableRoundTrips(zorvrawPictureEssenceCodingSdkMap());
    expectTableRoundTrips(colorPrimariesSdkMap());
    expectTableRoundTrips(transferCurveSdkMap());
    expectTableRoundTrips(whitePointSdkMap());
    expectTableRoundTrips(colorimetricDataSetIdentifierSdkMap());
    expectTableRoundTrips(noiseReductionModeSdkMap());
    expectTableRoundTrips(colorFilterArrayLayoutSdkMap());
    expectTableRoundTrips(debayerModeSdkMap());
    expectTableRoundTrips(inputBinningSdkMap());
    expectTableRoundTrips(bitPackingTypeSdkMap());
    expectTableRoundTrips(fitAspectModeSdkMap());
    expectTableRoundTrips(proxyModeSdkMap());
    // Without this check a value missing from its table could pass unnoticed through the JSON
    // fallback, which gives a result but also logs.
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ToStringSdkTest, TablesHoldTheRowsAndTextsOthersRelyOn) {
    // Texts fixed by decoder-parameter files, the application's colour-space option and the HDE codings.
    const struct {
        std::string written;
        std::string expected;
    } rows[] = {
        {toString(Sdk::DebayerMode::dbq5_sw), "DBQ5SW"},
        {toString(Sdk::DebayerMode::dbq5_hw), "DBQ5HW"},
        {toString(Sdk::DebayerMode::dbq7_hw), "DBQ7HW"},
        {toString(Sdk::DebayerMode::dbq7_sw), "DBQ7SW"},
        {toString(Sdk::DebayerMode::proxy4x4), "proxy4x4"},
        {toString(Sdk::InputBinning::bin4x4), "bin4x4"},
        {toString(P::NoiseReductionMode::Off), "off"},
        {toString(P::NoiseReductionMode::Dnz1), "dnz1"},
        {toString(Sdk::noiseReductionModeDnz2), "DNZ-2"},
        {toString(Sdk::ZorvCoreProxyMode::quarterBase), "quarterBase"},
        {toString(Sdk::FitAspectMode::cropped), "cropped"},
        {toString(Sdk::BitPackingType::unpacked_LSB_16bit), "unpacked_LSB_16bit"},
        {toString(Clip::ZorvrawPictureEssenceCoding::Coding12bitReverseHde),
         "zorvraw_compressed_12bit_reverse_hde"},
        {toString(Clip::ZorvrawPictureEssenceCoding::Coding13bit),
         ZorvImageSdk::Metadata::Structural::PictureEssenceCoding::zorvraw_uncompressed_13bit()},
        {toString(P::Primaries::Rec709), "Rec.709"},
        {toString(P::TransferCurve::Kurv4), "Kurv4"},
        {toString(P::WhitePoint::DCI), "DCI"},
        {toString(P::Primaries::Unset), ""},
        {toString(P::WhitePoint::Unset), ""},
        {toString(P::TransferCurve::Unset), ""},
    };
    // The texts were all produced while the array was being built, so a conversion that throws
    // ends the test before this loop starts.
    for (const auto& row : rows)
        EXPECT_EQ(row.written, row.expected);
    EXPECT_EQ(fromString<Clip::ZorvrawPictureEssenceCoding>("zorvraw_compressed_12bit_reverse_hde"),
              Clip::ZorvrawPictureEssenceCoding::Coding12bitReverseHde);
    // For these three enums the empty text is a regular value that means Unset, in both directions
    // and without a warning. The SDK enums treat it as an error, as BitPackingType shows further
    // down.
    EXPECT_EQ(fromString<P::Primaries>(""), P::Primaries::Unset);
    EXPECT_EQ(fromString<P::WhitePoint>(""), P::WhitePoint::Unset);
    EXPECT_EQ(fromString<P::TransferCurve>(""), P::TransferCurve::Unset);
    EXPECT_EQ(debayerModeSdkMap().front().value, Sdk::DebayerMode::dbq5_hw); // table order is fixed
    // The position in the table counts as well as the content: quarterBase has to stay the second
    // row.
    EXPECT_EQ(proxyModeSdkMap()[1].value, Sdk::ZorvCoreProxyMode::quarterBase);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ToStringSdkTest, ModelEnumsFallBackToJsonNamesWithOneWarning) {
    using C = Clip::ZorvrawPictureEssenceCoding;
    // Uncompressed has a JSON name but no SDK text. The two directions word their warnings
    // differently: writing can only report the number of the value, here 0, while reading quotes
    // the text it was given.
    EXPECT_EQ(toString(C::Uncompressed), "ZORVRAW uncompressed");
    EXPECT_EQ(fromString<C>("ZORVRAW uncompressed"), C::Uncompressed);
    // JSON names that are not SDK texts still convert.
    EXPECT_EQ(fromString<P::NoiseReductionMode>("DNZ-1"), P::NoiseReductionMode::Dnz1);
    EXPECT_EQ(fromString<P::ColorimetricDataSetIdentifier>("S3RevB-FSND"),
              P::ColorimetricDataSetIdentifier::S3RevBFsnd);
    // Four fallbacks give four warnings in the order of the calls, so none is suppressed as a
    // repeat, although the first two concern the same value.
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{
                  "[QorLib] No Image SDK string value found for enum value with index 0 in toString() "
                  "conversion.",
                  "[QorLib] No Image SDK string value found for ZORVRAW uncompressed in fromString() "
                  "conversion.",
                  "[QorLib] No Image SDK string value found for DNZ-1 in fromString() conversion.",
                  "[QorLib] No Image SDK string value found for S3RevB-FSND in fromString() conversion.",
              }));
}

TEST_F(ToStringSdkTest, ModelEnumsWithoutAnyNameFailAfterTheWarning) {
    // The cast makes a value that neither the table nor the JSON names know. The warning is logged
    // before the fallback is tried, so it appears even though the call ends in an error.
    EXPECT_EQ(failureOf([] { toString(static_cast<P::Primaries>(7)); }),
              "ToString() fails for invalid value: This should not happen");
    EXPECT_EQ(failureOf([] { fromString<P::NoiseReductionMode>("DNZ-3"); }),
              "ToString() fails for invalid value: Input JSON does not conform to schema!");
    // Case matters in both look-ups: "Rec.709" is a valid text, "rec.709" is not.
    EXPECT_EQ(failureOf([] { fromString<P::Primaries>("rec.709"); }),
              "ToString() fails for invalid value: Input JSON does not conform to schema!");
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{
                  "[QorLib] No Image SDK string value found for enum value with index 7 in toString() "
                  "conversion.",
                  "[QorLib] No Image SDK string value found for DNZ-3 in fromString() conversion.",
                  "[QorLib] No Image SDK string value found for rec.709 in fromString() conversion.",
              }));
    // Without a listener nothing is logged and the result is the same.
    setGlobalLogListener(nullptr);
    // The listener only observes. With none installed the fallback must still return the JSON
    // name, so logging has to cope with a null listener.
    EXPECT_EQ(toString(Clip::ZorvrawPictureEssenceCoding::Uncompressed), "ZORVRAW uncompressed");
}

TEST_F(ToStringSdkTest, SdkEnumsFailWithTheirOwnMessages) {
    // Each SDK enum names its own function or type in the message. Failed reading quotes the text,
    // so an empty input leaves nothing after the colon; failed writing gives no number. The calls
    // are stored as functions because they throw and must run inside failureOf().
    const struct {
        std::function<void()> call;
        std::string message;
    } rows[] = {
        {[] { fromString<Sdk::DebayerMode>("dbq5hw"); }, "toDebayerMode() fails for invalid value: dbq5hw"},
        {[] { toString(static_cast<Sdk::DebayerMode>(5)); },
         "toString() fails for invalid DebayerMode value."},
        {[] { fromString<Sdk::InputBinning>("bin8x8"); }, "toInputBinning() fails for invalid value: bin8x8"},
        {[] { toString(static_cast<Sdk::InputBinning>(3)); },
         "toString() fails for invalid InputBinning value."},
        {[] { fromString<Sdk::BitPackingType>(""); }, "toBitPackingType() fails for invalid value: "},
        {[] { toString(static_cast<Sdk::BitPackingType>(2)); },
         "toString() fails for invalid BitPackingType value."},
        {[] { fromString<Sdk::FitAspectMode>("Boxed"); }, "toFitAspectMode() fails for invalid value: Boxed"},
        {[] { toString(static_cast<Sdk::FitAspectMode>(3)); },
         "toString() fails for invalid FitAspectMode value."},
        {[] { fromString<Sdk::ZorvCoreProxyMode>("full"); },
         "toZorvCoreProxyMode() fails for invalid value: full"},
        {[] { toString(static_cast<Sdk::ZorvCoreProxyMode>(4)); },
         "toString() fails for invalid ZorvCoreProxyMode value."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failureOf(row.call), row.message);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ToStringSdkTest, NoiseReductionReadsTheParameterFileSpellingOfTheThirdMode) {
    // Decoder-parameter files may only say "dnz2"; the library's own text stays "DNZ-2".
    EXPECT_EQ(fromString<P::NoiseReductionMode>("dnz2"), Sdk::noiseReductionModeDnz2);
    EXPECT_EQ(fromString<P::NoiseReductionMode>("DNZ-2"), Sdk::noiseReductionModeDnz2);
    EXPECT_EQ(toString(Sdk::noiseReductionModeDnz2), "DNZ-2");
    EXPECT_TRUE(warnings().empty());
}
