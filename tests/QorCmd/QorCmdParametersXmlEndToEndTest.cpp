// qor-cmd's process mode with decoder parameters given as the image SDK's XML: a file written by the
// SDK's writer (indented and compact) is read and applied, and hostile or malformed files are refused
// with the SDK reader's message and exit status 1, without any entity being expanded.
#include "Metadata/Sdk/XmlFromTo.h"
#include "QorCmdRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs qor-cmd as a separate program on a small raw clip, each time with a different parameters
// file, and judges it by exit status, log text and the EXR it leaves. The fixture makes a fresh
// two-frame clip for each test, and every file lives in its temporary folder. Both tests store
// their XML with write() and pass the returned path to render(), which hands back the status and
// fills the log. One test feeds text from the SDK's own writer, the other a table of broken
// documents.
class QorCmdParametersXmlEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;
    fs::path clip;

    void SetUp() override {
        clip = kbtest::makeMxfClip(dir / "A001.mxf", {"--frames", "2", "--gmx4"});
        // A fatal failure inside a helper only returns from that helper; asserting here makes it
        // fatal to SetUp, so the test body does not run without a clip.
        ASSERT_FALSE(HasFailure());
    }

    fs::path write(const std::string& name, const std::string& text) const {
        const fs::path path = dir / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // qor-cmd opens it. Binary mode keeps the newlines as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Status and output of a one-frame EXR render with the parameters file.
    int render(const fs::path& parameters, const std::string& output, std::string& log) const {
        kbtest::QorCmdRun how;
        // Relative output names resolve against this folder, which is why the tests look for
        // results under dir.
        how.folder = dir.path();
        return kbtest::runQorCmd({"process", clip.string(), "--parameters", parameters.string(), "--duration",
                                  "1", "--output", output},
                                 &log, how);
    }
};

TEST_F(QorCmdParametersXmlEndToEndTest, ParametersWrittenByTheSdkAreReadAndApplied) {
    QorLib::Sdk::ZorvRawDecoderParameters parameters;
    parameters.outputScaling = QorLib::Sdk::OutputScaling{64, 32};
    const std::string xml = QorLib::Sdk::toXml(parameters);
    // Finding the text at position 0 makes this a prefix check.
    ASSERT_EQ(xml.rfind(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                        "\n"
                        R"(<element name="zorvRawDecoderParameters">)",
                        0),
              0u)
        << xml;
    // The same record with the layout squeezed out must read the same.
    std::string compact;
    // Drops each newline with the spaces that follow it: "\n  <a" becomes "<a". Spaces elsewhere
    // stay, as they separate attributes.
    for (std::size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] == '\n')
            while (i + 1 < xml.size() && xml[i + 1] == ' ')
                ++i;
        else
            compact += xml[i];
    }
    for (const auto& [name, text] : {std::pair{"indented.xml", xml}, std::pair{"compact.xml", compact}}) {
        SCOPED_TRACE(name);
        std::string log;
        ASSERT_EQ(render(write(name, text), std::string("exr-") + name, log), 0) << log;
        std::string header;
        ASSERT_EQ(
            kbtest::runProgram(
                {"exrheader", (dir / (std::string("exr-") + name) / "A001/0000000.exr").string()}, &header),
            0);
        // The data window's corners are inclusive, so 64x32 ends at (63 31).
        EXPECT_NE(header.find("dataWindow (type box2i): (0 0) - (63 31)"), std::string::npos) << header;
    }
}

TEST_F(QorCmdParametersXmlEndToEndTest, HostileAndMalformedFilesAreRefused) {
    // Each entity repeats the previous one ten times, so &e; would grow to 100,000 letters. The
    // literals join into one line, whose DOCTYPE ends at column 221, the position the message
    // reports.
    const std::string laughs =
        R"(<!DOCTYPE element [<!ENTITY a "aaaaaaaaaa">)"
        R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
        R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">)"
        R"(]><element name="zorvRawDecoderParameters"><property name="x" kind="text">&e;</property>)"
        R"(</element>)";
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } rows[] = {
        {"laughs.xml", laughs,
         "Cannot parse metadata XML at line 1, column 221: unexpected content outside the root element."},
        {"external.xml",
         R"(<!DOCTYPE element [<!ENTITY x SYSTEM "/etc/hostname">]><element name="zorvRawDecoderParameters">)"
         R"(<property name="x" kind="text">&x;</property></element>)",
         "Cannot parse metadata XML at line 1, column 55: unexpected content outside the root element."},
        {"undeclared.xml", R"(<element name="zorvRawDecoderParameters" x="&x;"/>)",
         "Cannot parse metadata XML at line 1, column 47: Entity 'x' not declared.."},
        {"truncated.xml", R"(<element name="zorvRawDecoderParameters">)",
         "Cannot parse metadata XML at line 1, column 41: Premature end of document.."},
        {"stray.xml", "<element name=\"zorvRawDecoderParameters\">\n  <?job x?>\n</element>",
         "Cannot parse metadata XML at line 2, column 11: unexpected content in element "
         "'zorvRawDecoderParameters'."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string log;
        EXPECT_EQ(render(write(row.name, row.text), "out", log), 1) << log;
        EXPECT_NE(log.find(row.message), std::string::npos) << log;
        // Ten letters in a row are the value of entity a, so the log must show neither its
        // expansion nor its declaration.
        EXPECT_EQ(log.find("aaaaaaaaaa"), std::string::npos);
    }
}

} // namespace
