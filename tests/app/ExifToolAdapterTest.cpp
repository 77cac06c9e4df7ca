// ExifTool argument lists and the session / one-shot ways of running it.
#include "Services/Tools/ExifToolAdapter.h"

#include "Fixtures.h"
#include "GenericRawKit/RawMetadataParser.h"
#include "GenericRawKit/RawProcessError.h"
#include "Services/Tools/ExifToolSession.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kb;
namespace fs = std::filesystem;

TEST(ExifToolAdapter, ArgumentListsOfBothModes) {
    const fs::path file = "/media/Card 1/A001.mov";
    EXPECT_EQ(exifToolArguments(ExifToolScanMode::quick, file),
              (std::vector<std::string>{"-G3", "-j", "-api", "QuickTimeUTC=1", file.string()}));
    EXPECT_EQ(exifToolArguments(ExifToolScanMode::embedded, file),
              (std::vector<std::string>{"-ee", "-G3", "-j", "-api", "QuickTimeUTC=1", "-api",
                                        "LargeFileSupport=1", file.string()}));
    // A relative name is passed as the absolute path a file URL holds, never as an option.
    EXPECT_EQ(exifToolArguments(ExifToolScanMode::quick, "-overwrite_original").back(),
              (fs::current_path() / "-overwrite_original").string());
}

TEST(ExifToolAdapter, OneShotOutputIsUntrimmedAndASessionNeverFallsBack) {
    kbtest::TempDir dir;
    const auto log = dir / "log";
    // A one-shot fake: logs each start; it does not speak the stay-open protocol, so a session fails.
    // Started by a session it takes the first request line before it exits, so the request is
    // written while it still listens and the failure is always the end of its output.
    const auto fake = kbtest::writeScript(dir / "exiftool",
                                          "echo \"run $1\" >> '" + log.string() +
                                              "'\nprintf '\\n[{\"Main:Model\": \"X\"}]\\n'\n"
                                              "if [ \"$1\" = -stay_open ]; then read -r line; fi\nexit 0\n");
    const ExifToolAdapter oneShot{fake.string(), 30, ExifToolScanMode::quick, nullptr};
    EXPECT_EQ(oneShot.metadataJSON("/media/a.mov"), "\n[{\"Main:Model\": \"X\"}]\n");

    ExifToolSession session;
    // The fake prints and exits, so the session sees its output end before any reply marker.
    const ExifToolAdapter withSession{fake.string(), 30, ExifToolScanMode::quick, &session};
    EXPECT_THROW(withSession.metadataJSON("/media/a.mov"), RawProcessError);
    // One one-shot run, then one session start ("-stay_open"); no one-shot retry after the failure.
    EXPECT_EQ(kbtest::readFile(log), "run -G3\nrun -stay_open\n");
}

TEST(ExifToolAdapter, RealExifToolThroughSessionAndOneShotAgree) {
    if (!kbtest::haveTool("exiftool") || !kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "exiftool or ffmpeg missing";
    kbtest::TempDir dir;
    const auto clip =
        kbtest::makeClip(dir / "clip.mov", {"-c:v", "mjpeg", "-metadata", "title=Kestrel test"}, 0.2);
    ExifToolSession session;
    for (auto mode : {ExifToolScanMode::quick, ExifToolScanMode::embedded}) {
        const auto viaSession = ExifToolAdapter{"/usr/bin/exiftool", 60, mode, &session}.metadataJSON(clip);
        const auto oneShot = ExifToolAdapter{"/usr/bin/exiftool", 60, mode, nullptr}.metadataJSON(clip);
        auto fields = RawMetadataParser::normalizedJSONFields(viaSession);
        auto oneShotFields = RawMetadataParser::normalizedJSONFields(oneShot);
        // Reading the file moves its access time between the two runs.
        fields.erase("mainfileaccessdate");
        oneShotFields.erase("mainfileaccessdate");
        EXPECT_EQ(fields, oneShotFields);
        EXPECT_EQ(RawMetadataParser::value(fields, {"Main:ImageWidth"}), "320");
        EXPECT_EQ(RawMetadataParser::value(fields, {"Main:Title"}), "Kestrel test");
    }
}

TEST(ExifToolAdapter, AFifoNeverReachesTheSharedSession) {
    kbtest::TempDir dir;
    const auto fifo = dir / "IMG_0001.JPG";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto log = dir / "log";
    const auto fake =
        kbtest::writeScript(dir / "exiftool", "echo \"run $1\" >> '" + log.string() + "'\nexec sleep 60\n");
    ExifToolSession session;
    for (ExifToolSession* s : {&session, static_cast<ExifToolSession*>(nullptr)}) {
        try {
            ExifToolAdapter{fake.string(), 30, ExifToolScanMode::quick, s}.metadataJSON(fifo);
            ADD_FAILURE() << "expected a failure";
        } catch (const RawProcessError& e) {
            EXPECT_EQ(e, RawProcessError("exiftool", std::nullopt,
                                         "Not a regular file or folder: " + fifo.string()));
        }
    }
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(session.processID(), std::nullopt);
}
