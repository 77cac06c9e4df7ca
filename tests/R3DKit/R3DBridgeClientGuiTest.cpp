// The bridge client: lookups, the reply rule, run failures and the preview bitmap, against the real
// bridge and small fake bridges.
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/R3DBridgeClient.h"

#include "GenericRawKit/RawFormatLibrary.h"
#include "GenericRawKit/RawProcessError.h"
#include "KitTestEnvironment.h"
#include "ScopedEnvironment.h"
#include "StandinClipWriter.h"

#include <QImage>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kb;

namespace {

// A stand-in clip of the given size, everything else as the generator makes it.
r3dtest::StandinClip sized(unsigned long long width, unsigned long long height) {
    r3dtest::StandinClip clip;
    clip.width = width;
    clip.height = height;
    return clip;
}

// The tests compare results with these texts, so a value changed here must be changed in the
// checks too: the prefix in leftoverBitmaps() and in the preview arguments, the two messages in
// the failure tests, the kit name and gamma in the preview test.
R3DBridgeKitProfile profile() {
    R3DBridgeKitProfile p;
    p.kitID = "r3dkit";
    p.temporaryPrefix = "R3DKitTest";
    p.sdkMissingText = "R3D SDK redistributable libraries are not installed";
    p.conversionFailedText = "R3D SDK preview decoded but could not be converted";
    // With this set, runHelper() fails with sdkMissingText when no library folder is found, which
    // the last step of RunFailuresPropagate relies on.
    p.checkSdkBeforeEveryRun = true;
    p.readNumber = [](const std::optional<std::string>& t) { return kittext::strictDoubleOf(t); };
    p.appliedGamma = "Log3G10";
    p.appliedGamut = "REDWideGamutRGB";
    return p;
}

// Every test has its own temporary folder (see SetUp), so other tests' bitmaps never count.
std::vector<fs::path> leftoverBitmaps() {
    std::vector<fs::path> found;
    // rfind with position 0 can match only at the start of the name, so this is a prefix test:
    // temporaryPrefix followed by a dash.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        if (entry.path().filename().string().rfind("R3DKitTest-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

// Members are built in the order they are declared, and the temporary folder's initialiser calls
// env.dir(), so env has to stay first. The clip is written later, in SetUp, once the folders and
// variables are in place.
class R3DBridgeClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The size and the name are both used by tests: the decoded preview is an eighth of each
        // side, 6144 / 8 = 768 and 3240 / 8 = 405, and the time-out note quotes A001_C002.R3D.
        clip = r3dtest::writeStandinClip(env.dir() / "A001_C002.R3D", sized(6144, 3240));
    }
    void useRealBridge() {
        bridge.set(R3D_BRIDGE);
        sdk.set(KB_R3D_LIBRARY_DIR);
    }
    // A fake bridge that logs its arguments and then runs `body`; a fake library folder.
    void useFakeBridge(const std::string& body) {
        // Arguments go to a file, one on each line, so standard output carries only what the body
        // prints, which is the reply. The file is overwritten on each run and therefore describes
        // the last one. The path sits in single quotes, so it must not contain one itself.
        const auto script = env.addTool("r3d-bridge", "printf '%s\\n' \"$@\" > '" +
                                                          (env.dir() / "argv").string() + "'\n" + body);
        bridge.set(script);
        fs::create_directories(env.dir() / "sdk");
        // An empty file is enough: the lookup goes by the library's presence in the folder, and a
        // fake bridge never loads it.
        kbtest::writeFile(env.dir() / "sdk" / "REDR3D.so", "");
        sdk.set(env.dir() / "sdk");
    }
    std::string loggedArguments() { return kbtest::readFile(env.dir() / "argv"); }
    // Builds a new client on each call, so a test can change variables or tools between two calls
    // without an earlier client's state playing a part.
    R3DBridgeClient client() { return R3DBridgeClient(profile(), env.environment()); }

    kbtest::KitTestEnvironment env;
    // A temporary folder of its own; the bridge's variables removed, so only what the test sets counts.
    const kbtest::TemporaryFolder temporary{env.dir() / "tmp"};
    kbtest::EnvironmentVariable bridge{R3DBridgeClient::bridgeVariable, std::nullopt};
    kbtest::EnvironmentVariable sdk{R3DBridgeClient::sdkVariable, std::nullopt};
    kbtest::EnvironmentVariable redSdk{R3DBridgeClient::redSdkVariable, std::nullopt};
    fs::path clip;
};

// The steps build on each other. A candidate set earlier stays in place while the next one is
// added, so each answer shows which candidate wins and not just that one was found.
TEST_F(R3DBridgeClientTest, BridgeAndLibraryLookupsPassOverUnusableCandidates) {
    EXPECT_FALSE(client().helperExecutableURL());
    EXPECT_FALSE(client().sdkLibraryDirectoryURL());

    // A variable naming a non-executable file is passed over; the tool search still answers.
    kbtest::writeFile(env.dir() / "plain-file", "#!/bin/sh\n");
    // This stays set to the end of the test, so both later answers also show that the unusable
    // file is skipped and does not end the search.
    bridge.set(env.dir() / "plain-file");
    EXPECT_FALSE(client().helperExecutableURL());
    const auto tool = env.addTool("r3d-bridge", "exit 0");
    EXPECT_EQ(client().helperExecutableURL(), tool);

    // A bridge beside the application's executable comes before the tool search.
    auto withExecutable = env.environment();
    withExecutable.executableFolder = env.dir() / "bin";
    const auto besideApp = kbtest::writeScript(env.dir() / "bin" / "r3d-bridge", "exit 0");
    // The tool added above is still there, so this result can only come from the order of the two
    // places.
    EXPECT_EQ(R3DBridgeClient(profile(), withExecutable).helperExecutableURL(), besideApp);

    // A folder without the decoder library does not count; the resources' folder is the last resort.
    fs::create_directories(env.dir() / "empty");
    sdk.set(env.dir() / "empty");
    EXPECT_FALSE(client().sdkLibraryDirectoryURL());
    const auto bundled = env.resources() / "R3DSDK" / "Redistributable" / "mac";
    kbtest::writeFile(bundled / "REDR3D.so", "");
    EXPECT_EQ(client().sdkLibraryDirectoryURL(), bundled);
    // The first variable still names the empty folder and the bundled library still exists. The
    // second variable is therefore tried after the first fails and before the resources.
    redSdk.set(KB_R3D_LIBRARY_DIR);
    EXPECT_EQ(client().sdkLibraryDirectoryURL(), fs::path(KB_R3D_LIBRARY_DIR));
}

TEST_F(R3DBridgeClientTest, MetadataRequestRunsTheRealBridge) {
    useRealBridge();
    const auto fields = client().metadataRequest(clip);
    // Fields hold text, so the width is compared as a string. at() throws on a missing key, which
    // fails the test too.
    EXPECT_EQ(fields.at("ok"), "true");
    EXPECT_EQ(fields.at("width"), "6144");
    EXPECT_TRUE(fields.count("sdkversion"));
}

// Success needs an "ok" that is the boolean true or the text "true" in whatever case. Otherwise
// the call throws toolFailed with the reply's own "error" text, or with a general message when the
// reply has none.
TEST_F(R3DBridgeClientTest, RepliesCountAsSuccessOnlyWhenTheySaySo) {
    const struct {
        const char* reply;
        std::optional<std::string> error; // none: success
    } cases[] = {
        {R"({"ok":"true","width":1})", std::nullopt},
        {R"({"ok":true})", std::nullopt},
        {R"({"ok":"TRUE"})", std::nullopt},
        {R"({"ok":false,"error":"R3D clip load failed"})", "R3D clip load failed"},
        {R"({"ok":"false"})", "r3d-bridge failed"},
        {R"({"ok":"False"})", "r3d-bridge failed"},
        {R"({})", "r3d-bridge failed"},                         // a reply without "ok" proves nothing
        {R"({"lookname":"x","width":5})", "r3d-bridge failed"}, // nor does a key merely containing it
    };
    for (const auto& c : cases) {
        // The reply is passed as an argument of '%s\n' within single quotes, so the shell leaves
        // its double quotes alone and printf does not treat it as a format. A reply with an
        // apostrophe would break the script.
        useFakeBridge(std::string("printf '%s\\n' '") + c.reply + "'");
        if (!c.error) {
            EXPECT_NO_THROW(client().metadataRequest(clip)) << c.reply;
            continue;
        }
        try {
            client().metadataRequest(clip);
            ADD_FAILURE() << c.reply;
        } catch (const RawKitError& e) {
            EXPECT_EQ(e.kind(), RawKitError::Kind::toolFailed);
            EXPECT_EQ(std::string(e.what()), *c.error);
        }
    }
    // Shows the last run of the loop and fixes the order the bridge depends on: command, library
    // folder, clip.
    EXPECT_EQ(loggedArguments(), "metadata\n" + (env.dir() / "sdk").string() + "\n" + clip.string() + "\n");
}

TEST_F(R3DBridgeClientTest, RunFailuresPropagate) {
    // The reply claims success but the exit status is 2. The status must win, and what the bridge
    // wrote to standard error must travel with the exception.
    useFakeBridge("printf '{\"ok\":\"true\"}\\n'; echo broken >&2; exit 2");
    try {
        client().metadataRequest(clip);
        ADD_FAILURE();
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e.exitCode, 2);
        EXPECT_NE(e.stderrText.find("broken"), std::string::npos);
    }
    useFakeBridge("printf 'not json \\377\\n'");
    EXPECT_THROW(client().metadataRequest(clip), RawMetadataParseError);

    // useFakeBridge() makes the script reachable in two ways, by the variable and by the tool
    // search. Both have to go, or the bridge would still be found. The library folder stays set,
    // so the error is about the bridge alone.
    bridge.unset();
    fs::remove(env.tools() / "r3d-bridge");
    try {
        client().runHelper({"metadata"}, 1);
        ADD_FAILURE();
    } catch (const RawKitError& e) {
        EXPECT_EQ(std::string(e.what()), "r3d-bridge is not installed");
        EXPECT_EQ(e.kind(), RawKitError::Kind::unavailable);
    }
    useFakeBridge("exit 0");
    // This has to follow useFakeBridge(), which sets the variable. The script would exit with 0,
    // so only the library check can cause the failure.
    sdk.unset();
    try {
        client().runHelper({"metadata"}, 1);
        ADD_FAILURE();
    } catch (const RawKitError& e) {
        EXPECT_EQ(std::string(e.what()), "R3D SDK redistributable libraries are not installed");
    }
}

// Any failure of the bridge path hands the clip to the kit's fallback; only a bridge that ran out of
// time, which comes and goes with the machine's load, leaves a note, right after the fallback's own
// warning.
TEST_F(R3DBridgeClientTest, MetadataFallsBackAfterAnyFailureAndATimeOutSaysSo) {
    // Two warnings are needed to show the note's place: it must land between them, not at the end.
    const auto fallback = [] {
        kit::RawClipMetadata m;
        m.warnings = {"fallback", "tool"};
        return m;
    };
    struct Case {
        const char* name;
        std::string bridge;
        double timeout;
        std::vector<std::string> warnings;
    };
    // The 0.3 second limit appears as "0 seconds" because the note gives whole seconds. With exec,
    // sleep takes the place of the shell, so the process that was started is the one that hangs
    // and no child of it is left running.
    const Case cases[] = {
        {"answers", "printf '{\"ok\":\"true\"}\\n'", 10, {"bridge"}},
        {"fails", "echo broken >&2; exit 2", 10, {"fallback", "tool"}},
        {"says no", "printf '{\"ok\":false}\\n'", 10, {"fallback", "tool"}},
        {"hangs",
         "exec sleep 30",
         0.3,
         {"fallback", "r3d-bridge timed out after 0 seconds for A001_C002.R3D.", "tool"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFakeBridge(c.bridge);
        // When runHelper() throws, the lambda ends before the "bridge" warning is set, so that
        // warning appears only for a reply that was accepted.
        const auto fromBridge = [&] {
            kit::RawClipMetadata m;
            m.rawPayload = client().runHelper({"metadata"}, c.timeout);
            m.warnings = {"bridge"};
            return m;
        };
        EXPECT_EQ(R3DBridgeClient::metadataOrFallback(clip, fromBridge, fallback).warnings, c.warnings);
    }
    // The return type must be written out: a body that only throws would be deduced as void. A
    // cancellation also leads to the fallback, but adds no note.
    const auto cancelled = []() -> kit::RawClipMetadata { throw OperationCancelledError(); };
    EXPECT_EQ(R3DBridgeClient::metadataOrFallback(clip, cancelled, fallback).warnings,
              (std::vector<std::string>{"fallback", "tool"}));
}

// The smaller of the two ratios sets the scale and fractions are dropped. For 640 x 360, 640 / 768
// = 0.83 is below 360 / 405 = 0.89, so the height is 405 * 640 / 768 = 337.5, giving 337. Frames
// count from 0: none or a negative one gives 0, and one past the end gives 99.
TEST_F(R3DBridgeClientTest, PreviewScalesTheBridgeBitmapAndReportsTheStillsOwnSize) {
    useRealBridge();
    const struct {
        std::int64_t maxWidth, maxHeight;
        std::optional<std::int64_t> targetFrame;
        int width, height;
        std::int64_t frame;
    } cases[] = {
        {320, 240, std::nullopt, 320, 168, 0}, // 768 x 405 decoded, floor(405 * 320 / 768) = 168
        {2000, 2000, 12, 768, 405, 12},        // never enlarged
        {0, 240, -5, 1, 1, 0},                 // nothing to fit into: one pixel
        {640, 360, 100000, 640, 337, 99},      // the bridge clamps to the last frame
    };
    for (const auto& c : cases) {
        RawPreviewOptions options;
        options.maxWidth = c.maxWidth;
        options.maxHeight = c.maxHeight;
        options.targetFrame = c.targetFrame;
        options.quality = 0.8;
        options.outputColorSpace = RawPreviewOutputColorSpace::rec709;
        const RawPreviewImage still = client().generateSDKPreview(clip, options);
        QImage decoded;
        // Naming the format makes data of another kind fail to load. ASSERT ends the test here,
        // since the size checks below mean nothing without an image.
        ASSERT_TRUE(decoded.loadFromData(still.imageData.data(), int(still.imageData.size()), "JPEG"));
        EXPECT_EQ(decoded.width(), c.width);
        EXPECT_EQ(decoded.height(), c.height);
        // The reported size must be that of the delivered JPEG, neither the clip's 6144 x 3240 nor
        // the bridge's 768 x 405.
        EXPECT_EQ(still.width, c.width);
        EXPECT_EQ(still.height, c.height);
        EXPECT_EQ(still.frameNumber, c.frame);
        EXPECT_EQ(still.sourceLibrary, "r3dkit");
        EXPECT_EQ(still.appliedGamma, "Log3G10");
        EXPECT_EQ(still.outputColorSpace, RawPreviewOutputColorSpace::rec709);
        EXPECT_TRUE(still.warnings.empty());
    }
    // Checked after successful runs: the bitmap the bridge wrote must be gone once the JPEG has
    // been made.
    EXPECT_TRUE(leftoverBitmaps().empty());
}

TEST_F(R3DBridgeClientTest, BadBitmapsAreRefusedAndNoBitmapIsLeftBehind) {
    // Header claims 4000 x 4000 pixels; the file holds a few bytes of them.
    const std::string truncated =
        "printf 'BM\\066\\000\\000\\000\\000\\000\\000\\000\\066\\000\\000\\000\\050\\000\\000\\000"
        "\\240\\017\\000\\000\\140\\360\\377\\377\\001\\000\\040\\000\\000\\000\\000\\000"
        "\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000"
        "\\001\\002\\003\\004' > \"$5\"\n";
    // The body writes to "$5", the fifth argument, which is the bitmap's path after the command,
    // library folder, clip and frame. The flag tells the two outcomes apart: a good status with an
    // unusable bitmap is a conversion error, a bad status is a process error whatever was written.
    const struct {
        std::string body;
        bool conversionError;
    } cases[] = {
        {truncated + "printf '{\"ok\":\"true\"}\\n'", true},
        {"printf 'garbage' > \"$5\"; printf '{\"ok\":\"true\"}\\n'", true},
        {"printf '{\"ok\":\"true\"}\\n'", true}, // claims success, writes nothing
        {"printf 'BM' > \"$5\"; exit 3", false},
    };
    RawPreviewOptions options;
    options.maxWidth = 64;
    options.maxHeight = 64;
    for (const auto& c : cases) {
        useFakeBridge(c.body);
        try {
            client().generateSDKPreview(clip, options);
            ADD_FAILURE() << c.body;
        } catch (const RawKitError& e) {
            EXPECT_TRUE(c.conversionError) << e.what();
            EXPECT_EQ(std::string(e.what()), "R3D SDK preview decoded but could not be converted");
        } catch (const RawProcessError& e) {
            // A bad status must arrive as a RawProcessError that is not also a RawKitError, or the
            // handler above would take it and its checks would fail.
            EXPECT_FALSE(c.conversionError);
            EXPECT_EQ(e.exitCode, 3);
        }
        // Checked inside the loop so that a leftover is blamed on the body that caused it. The run
        // that exits with 3 has already written a file, which must go as well.
        EXPECT_TRUE(leftoverBitmaps().empty()) << c.body;
    }
    const auto arguments = loggedArguments();
    EXPECT_EQ(arguments.rfind("preview\n", 0), 0u);
    // No target frame was set, so the bridge is asked for frame 0. The bitmap's path follows
    // directly, in the temporary folder and with the profile's prefix.
    EXPECT_NE(arguments.find("\n0\n" + fs::temp_directory_path().string() + "/R3DKitTest-"),
              std::string::npos);
}

} // namespace
