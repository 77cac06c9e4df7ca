// Writes the seed corpus of Kestrelbay's and r3d-bridge's fuzz targets: cube texts of the test LUT builder,
// sidecar documents of the kinds the parsers read, DPX, OpenEXR and TIFF stills made by ffmpeg (the first
// byte picks the kind, as in the target), stand-in R3D clips of the clip writer and settings files written
// by the settings backend. Usage: app_fuzz_seeds <folder>; it fills <folder>/cube, sidecar, image-header,
// r3d-clip and settings.
#include "CubeLuts.h"
#include "Fixtures.h"
#include "StandinClipWriter.h"
#include "TempDir.h"

#include "Support/SettingsBackend.h"

#include <QStringList>
#include <QVariantList>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Creates the folders on the way and replaces a file of the same name, so a second run renews the
// seeds. Binary mode keeps line ends and zero bytes as they are.
void save(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::printf("%s: %zu bytes\n", file.string().c_str(), bytes.size());
}

void cubeSeeds(const fs::path& out) {
    save(out / "two.cube", kbtest::cubeText(2, "two"));
    save(out / "half.cube", kbtest::cubeText(3, "", 0.5));
    std::string crlf;
    // Turns each line feed into a carriage return and a line feed, so the DOMAIN_MAX line grows
    // from 17 to 18 bytes. The range is the joined string itself, which lives until the loop ends.
    for (char c : "# comment\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n" + kbtest::cubeText(2))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    save(out / "crlf-domain.cube", crlf);
}

// One small document for each kind of sidecar. The raw string literals keep the quotes and line
// breaks as a file would have them.
void sidecarSeeds(const fs::path& out) {
    save(out / "sony.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.20">
  <TargetMaterial umidRef="060A2B340101010501010D4313000000"/>
  <LtcChangeTable tcFps="24" halfStep="false">
    <LtcChange frameCount="0" value="01000000" status="increment"/>
    <LtcChange frameCount="9" value="02000000" status="end"/>
  </LtcChangeTable>
  <VideoFormat><VideoFrame videoCodec="AVC_3840_2160_HP@L51" captureFps="23.98p" formatFps="23.98p"/></VideoFormat>
  <Device manufacturer="Sony" modelName="ILME-FX6" serialNo="1234"/>
  <AcquisitionRecord><Group name="CameraUnitMetadataSet">
    <Item name="CaptureGammaEquation" value="s-log3-cine"/>
    <Item name="CaptureColorPrimaries" value="rec2100-hlg"/>
    <Item name="ISOSensitivity" value="800"/>
  </Group></AcquisitionRecord>
</NonRealTimeMeta>)");
    // This playlist and the next share their root element and differ in namespace, in the title's
    // element and in where the edit rate stands: inside the reel's picture here, directly under
    // the root there.
    save(out / "dcp-cpl.xml", R"(<CompositionPlaylist xmlns="http://www.smpte-ra.org/schemas/429-7/2006/CPL">
  <Id>urn:uuid:cpl-1</Id><ContentTitleText>Feature_FTR</ContentTitleText>
  <ReelList><Reel><Id>urn:uuid:reel</Id><AssetList><MainPicture><Id>urn:uuid:pic</Id>
  <EditRate>24000 1001</EditRate></MainPicture></AssetList></Reel></ReelList>
</CompositionPlaylist>)");
    save(out / "imf-cpl.xml", R"(<CompositionPlaylist xmlns="http://www.smpte-ra.org/schemas/2067-3/2016">
  <Id>urn:uuid:imf</Id><ContentTitle>Show_S01E01</ContentTitle><EditRate>25 1</EditRate>
</CompositionPlaylist>)");
    // The root element is in capitals and has neither a namespace nor an XML declaration.
    save(out / "pkl.xml", R"(<PACKINGLIST><Id>urn:uuid:pkl</Id><AnnotationText>Delivery</AnnotationText>
  <AssetList><Asset><Id>urn:uuid:a1</Id></Asset></AssetList></PACKINGLIST>)");
    // Plain lines of key and value: one key is padded with dots before its colon, and the timecode
    // holds colons of its own, so a line cannot simply be split at every colon.
    save(out / "slate.txt",
         "# exported slate.txt\nCamera Model.......: MAVO Edge\nClip Name: A001C001\n"
         "SMPTE first frame: 01:02:03:04\nISO: 800\nCodec: KineRAW\nK: 5600\nExposure: 1/50\n");
}

// ffmpeg writes the stills; the target reads the first byte as the kind (0 DPX, 1 OpenEXR, 2 DNG).
void imageHeaderSeeds(const fs::path& out) {
    // Without ffmpeg this kind gets no seeds and no folder, while the others are still written.
    if (!kbtest::haveTool("ffmpeg"))
        return;
    kbtest::TempDir dir;
    const struct {
        const char* name;
        char kind;
        std::vector<std::string> codec;
    } stills[] = {{"frame.dpx", 0, {}}, {"frame.exr", 1, {"-pix_fmt", "gbrpf32le"}}, {"frame.tif", 2, {}}};
    for (const auto& s : stills) {
        const fs::path file = dir / s.name;
        // One frame of a 16 by 8 test picture. The codec's options are added before the output
        // name because ffmpeg applies options to the file that follows them.
        std::vector<std::string> args{"ffmpeg",    "-v", "error", "-f", "lavfi", "-i", "testsrc=size=16x8",
                                      "-frames:v", "1"};
        args.insert(args.end(), s.codec.begin(), s.codec.end());
        args.insert(args.end(), {"-y", file.string()});
        // A format that ffmpeg fails to write is left out and the loop goes on. The kind is added
        // as a string of length one, so that 0 stays a real byte: frame.dpx.seed is a zero byte
        // followed by the whole DPX file.
        if (kbtest::runProgram(args) == 0)
            save(out / (std::string(s.name) + ".seed"), std::string(1, s.kind) + kbtest::readFile(file));
    }
}

// Two clips at opposite ends: one with metadata, a frame listed to fail decoding and a side file's
// path, the other a single frame of odd width and height without timecodes. Both are written to a
// temporary folder and read back, so only their bytes reach the corpus.
void r3dSeeds(const fs::path& out) {
    kbtest::TempDir dir;
    r3dtest::StandinClip small;
    small.width = 64;
    small.height = 32;
    small.frames = 3;
    // The second key has a tab inside and its value ends in a two-byte UTF-8 letter.
    small.metadata = {{"camera_model", "KOMODO 6K"}, {"lens\tname", "caf\xc3\xa9"}};
    small.failDecodeAt = {2};
    small.rmdPath = "/clip.RMD";
    save(out / "small.R3D", kbtest::readFile(r3dtest::writeStandinClip(dir / "small.R3D", small)));
    r3dtest::StandinClip bare;
    bare.width = 17;
    bare.height = 9;
    bare.frames = 1;
    // The timecodes are optional fields, and resetting them drops whatever the struct starts with.
    bare.absoluteTimecode.reset();
    bare.edgeTimecode.reset();
    save(out / "bare.R3D", kbtest::readFile(r3dtest::writeStandinClip(dir / "bare.R3D", bare)));
}

// Every kind of value the backend keeps (integer, double, text, data, arrays), as the application writes
// them.
void settingsSeeds(const fs::path& out) {
    kbtest::TempDir dir;
    const fs::path file = dir / "Kestrelbay.cbor";
    {
        // The inner block destroys the backend before the file is read, so that values it may
        // still hold are on disk by then.
        kb::QSettingsBackend backend(QString::fromStdString(file.string()));
        backend.setObject("SoftwareUpdate.feedURL", QString("https://example.org/releases.xml"));
        backend.setInteger("CacheRetentionDays", 30);
        backend.setDouble("PreviewScale", 0.5);
        // The length is given as 6: one byte, the three letters, a carriage return and a line
        // feed.
        backend.setObject("Report/Logo", QByteArray("\x89PNG\r\n", 6));
        backend.setObject("RecentFolders", QStringList{"/media/card A", "/media/card B"});
        // One list with an integer, a text and a double, next to the list of texts only.
        backend.setObject("Mixed", QVariantList{1, QString("two"), 3.5});
        backend.setObject("LUTs/Folder", QString("/home/user/LUTs"));
    }
    save(out / "written.cbor", kbtest::readFile(file));
}

} // namespace

// Takes exactly one argument, the corpus folder, and returns 2 with a usage line otherwise. Each
// kind of seed goes into a folder of its own, and the result is 0 even when the stills were
// skipped.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_fuzz_seeds <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    cubeSeeds(out / "cube");
    sidecarSeeds(out / "sidecar");
    imageHeaderSeeds(out / "image-header");
    r3dSeeds(out / "r3d-clip");
    settingsSeeds(out / "settings");
    return 0;
}
