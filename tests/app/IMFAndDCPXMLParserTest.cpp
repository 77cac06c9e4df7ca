// IMF and DCP package XML: CPL and PKL keys, IMF's own title element, edit rates and refused input.
#include "Services/Sidecars/IMFAndDCPXMLParser.h"

#include <gtest/gtest.h>

using namespace kb;
using T = MetadataSemanticType;

namespace {

struct Expect {
    T type;
    std::string key, value;
    MetadataConfidence confidence = MetadataConfidence::medium;
};

void expectCandidates(const char* xml, const std::vector<Expect>& expected) {
    const auto list = IMFAndDCPXMLParser::candidates(QByteArray(xml));
    ASSERT_EQ(list.size(), expected.size()) << xml;
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].semanticType, expected[i].type) << i;
        EXPECT_EQ(list[i].rawKey, expected[i].key) << i;
        EXPECT_EQ(list[i].value, expected[i].value) << i;
        EXPECT_EQ(list[i].confidence, expected[i].confidence) << i;
        EXPECT_EQ(list[i].priority, 500) << i;
    }
}

} // namespace

TEST(IMFAndDCPXMLParser, ADcpPlaylistTakesItsOwnIdAndTitle) {
    expectCandidates(R"(<CompositionPlaylist xmlns="http://www.smpte-ra.org/schemas/429-7/2006/CPL">
  <Id>  </Id><Id>urn:uuid:cpl-1</Id><ContentTitleText>Feature_FTR</ContentTitleText>
  <ReelList><Reel><Id>urn:uuid:reel</Id><AssetList><MainPicture><Id>urn:uuid:pic</Id>
  <EditRate>24000 1001</EditRate></MainPicture></AssetList></Reel></ReelList>
</CompositionPlaylist>)",
                     {{T::clipName, "CPL.ContentTitle", "Feature_FTR"},
                      {T::reel, "CPL.ID", "urn:uuid:cpl-1"},
                      {T::formatFPS, "CPL.EditRate", "23.98"}});
}

TEST(IMFAndDCPXMLParser, AnImfPlaylistTitlesItselfWithContentTitle) {
    expectCandidates(R"(<CompositionPlaylist xmlns="http://www.smpte-ra.org/schemas/2067-3/2016">
  <Id>urn:uuid:imf</Id><ContentTitle>Show_S01E01</ContentTitle><EditRate>25 1</EditRate>
</CompositionPlaylist>)",
                     {{T::clipName, "CPL.ContentTitle", "Show_S01E01"},
                      {T::reel, "CPL.ID", "urn:uuid:imf"},
                      {T::formatFPS, "CPL.EditRate", "25"}});
}

TEST(IMFAndDCPXMLParser, APackingListGivesItsIdAnnotationAndFirstAsset) {
    expectCandidates(R"(<PACKINGLIST><Id>urn:uuid:pkl</Id><AnnotationText>Delivery</AnnotationText>
  <AssetList><Asset><Id>urn:uuid:a1</Id></Asset><Asset><Id>urn:uuid:a2</Id></Asset></AssetList>
  <ContentTitleText><![CDATA[ignored]]></ContentTitleText></PACKINGLIST>)",
                     {{T::clipName, "PKL.ContentTitle", "Delivery"},
                      {T::reel, "PKL.ID", "urn:uuid:pkl"},
                      {T::umid, "PKL.AssetID", "urn:uuid:a1", MetadataConfidence::low}});
}

TEST(IMFAndDCPXMLParser, NoCandidatesWithoutPackageXml) {
    for (const char* xml : {
             "<AssetMap><Id>urn:uuid:am</Id><AssetList><Asset><Id>x</Id></Asset></AssetList></AssetMap>",
             "<cpl:CompositionPlaylist xmlns:cpl=\"u\"><cpl:ContentTitleText>T</cpl:ContentTitleText>"
             "</cpl:CompositionPlaylist>",
             "<CompositionPlaylist><ContentTitleText>T</ContentTitleText>",
             "<!DOCTYPE c [<!ENTITY t \"T\">]><CompositionPlaylist><ContentTitleText>&t;</ContentTitleText>"
             "</CompositionPlaylist>",
         })
        EXPECT_TRUE(IMFAndDCPXMLParser::candidates(QByteArray(xml)).empty()) << xml;
    expectCandidates("<Other><EditRate>30000/1001</EditRate></Other>",
                     {{T::formatFPS, "PackageXML.EditRate", "29.97"}});
}

TEST(IMFAndDCPXMLParser, EditRates) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"24000 1001", "23.98"}, {"25 1", "25"}, {"30000/1001", "29.97"}, {"24", "24"},
        {"25 0", "25 0"},        {"a b", "a b"}, {"1 2 3", "1 2 3"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(IMFAndDCPXMLParser::normalizedEditRate(in), out) << in;
}
