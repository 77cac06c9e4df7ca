// Test-only generator of the R3D SDK stand-in's clip files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace r3dtest {

struct StandinClip {
    unsigned long long width = 8192, height = 4320, frames = 100, tracks = 1;
    std::string fps = "23.976", timecodeFps = "23.976";
    std::optional<std::string> absoluteTimecode = "01:00:00:00", edgeTimecode = "01:00:00:00";
    std::optional<std::string> rmdPath;
    bool rmdPresent = false;
    int minimumColorVersion = 1, defaultColorVersion = 3;
    // colour version, gamma, colour space, ISO, Kelvin, tint
    std::string clipSettings = "3 18 15 800 5600 0";
    std::string defaultSettings = "3 18 15 800 5600 0";
    std::vector<unsigned long long> failDecodeAt;
    std::vector<std::pair<std::string, std::string>> metadata;
};

inline std::string escapeText(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 32 || c >= 127) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out;
}

inline std::filesystem::path writeStandinClip(const std::filesystem::path& path, const StandinClip& c) {
    std::ofstream out(path, std::ios::binary);
    out << "R3DSDK-STANDIN-CLIP 1\n"
        << "width " << c.width << "\nheight " << c.height << "\nframes " << c.frames << "\ntracks " << c.tracks
        << "\nfps " << c.fps << "\ntimecode-fps " << c.timecodeFps << "\n";
    if (c.absoluteTimecode) out << "absolute-timecode " << escapeText(*c.absoluteTimecode) << "\n";
    if (c.edgeTimecode) out << "edge-timecode " << escapeText(*c.edgeTimecode) << "\n";
    if (c.rmdPath) out << "rmd-path " << escapeText(*c.rmdPath) << "\n";
    out << "rmd-present " << (c.rmdPresent ? 1 : 0) << "\nminimum-color-version " << c.minimumColorVersion
        << "\ndefault-color-version " << c.defaultColorVersion << "\nclip-settings " << c.clipSettings
        << "\ndefault-settings " << c.defaultSettings << "\n";
    for (auto f : c.failDecodeAt) out << "fail-decode-at " << f << "\n";
    for (auto& [k, v] : c.metadata) out << "meta " << escapeText(k) << "\t" << escapeText(v) << "\n";
    return path;
}

} // namespace r3dtest
