// MXF files written by FFmpeg at test time, with the essence packets FFmpeg put in them,
// so tests can compare what the reader hands out with what the muxer wrote.
#pragma once

#include "Fixtures.h"
#include "TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace mxftest {

struct FfmpegMxf {
    std::filesystem::path file;
    std::vector<std::string> videoPackets; // one per frame, as the muxer stored them
};

inline std::vector<std::string> splitPackets(const std::string& data, const std::string& sizesCsv) {
    std::vector<std::string> packets;
    std::istringstream lines(sizesCsv);
    std::string line;
    size_t pos = 0;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        const size_t size = std::stoul(line);
        if (pos + size > data.size())
            throw std::runtime_error("packet sizes exceed the extracted stream");
        packets.push_back(data.substr(pos, size));
        pos += size;
    }
    return packets;
}

// Video packets of stream 0 of `file`, in file order.
inline std::vector<std::string> videoPacketsOf(const std::filesystem::path& file,
                                               const std::filesystem::path& dir) {
    const auto raw = dir / (file.stem().string() + ".video.bin");
    if (kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-map", "0:v:0", "-c", "copy",
                            "-f", "data", raw.string()}) != 0)
        throw std::runtime_error("ffmpeg could not extract the video packets");
    std::string sizes;
    if (kbtest::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "packet=size", "-of", "csv=p=0", file.string()},
                           &sizes) != 0)
        throw std::runtime_error("ffprobe could not list the video packets");
    return splitPackets(kbtest::readFile(raw), sizes);
}

// ProRes 422 HQ, `frames` frames at `rate` frames/s, with `soundStreams` mono 24-bit
// 48 kHz streams. FFmpeg's MXF muxer needs the ProRes profile from the container, so
// the frames are encoded into QuickTime first and then copied into MXF.
inline FfmpegMxf makeProResMxf(const std::filesystem::path& dir, const std::string& name, int frames,
                               int soundStreams = 1, int rate = 25, const std::string& size = "64x36") {
    const auto mov = dir / (name + ".mov");
    const auto mxf = dir / (name + ".mxf");
    const std::string seconds = std::to_string(double(frames) / rate);
    if (kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=s=" + size + ":r=" + std::to_string(rate), "-frames:v",
                            std::to_string(frames), "-c:v", "prores_ks", "-profile:v", "3", mov.string()}) !=
        0)
        throw std::runtime_error("ffmpeg could not encode ProRes");
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-i", mov.string()};
    if (soundStreams > 0) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=r=48000:f=440", "-map", "0:v"});
        for (int i = 0; i < soundStreams; ++i)
            args.insert(args.end(), {"-map", "1:a"});
        args.insert(args.end(), {"-c:a", "pcm_s24le", "-ac", "1", "-t", seconds});
    }
    args.insert(args.end(), {"-c:v", "copy", "-r", std::to_string(rate), "-f", "mxf", mxf.string()});
    if (kbtest::runProgram(args) != 0)
        throw std::runtime_error("ffmpeg could not write MXF");
    return {mxf, videoPacketsOf(mxf, dir)};
}

// Any other FFmpeg MXF: `codecArgs` choose the video codec (and audio when wanted).
inline std::filesystem::path makeMxf(const std::filesystem::path& dir, const std::string& name, int frames,
                                     const std::vector<std::string>& codecArgs) {
    const auto mxf = dir / (name + ".mxf");
    std::vector<std::string> args = {"ffmpeg",    "-v",
                                     "error",     "-y",
                                     "-f",        "lavfi",
                                     "-i",        "testsrc2=s=64x36:r=25",
                                     "-frames:v", std::to_string(frames)};
    args.insert(args.end(), codecArgs.begin(), codecArgs.end());
    args.insert(args.end(), {"-f", "mxf", mxf.string()});
    if (kbtest::runProgram(args) != 0)
        throw std::runtime_error("ffmpeg could not write MXF");
    return mxf;
}

// ffmpeg's input and coding options for a two-frame D-10 (IMX 30) picture with a four-channel sound
// element; the caller adds the output format and file.
inline std::vector<std::string> d10Arguments() {
    return {"-f",
            "lavfi",
            "-i",
            "testsrc2=s=720x608:r=25",
            "-f",
            "lavfi",
            "-i",
            "sine=r=48000",
            "-frames:v",
            "2",
            "-t",
            "0.08",
            "-c:v",
            "mpeg2video",
            "-g",
            "1",
            "-b:v",
            "30M",
            "-minrate",
            "30M",
            "-maxrate",
            "30M",
            "-bufsize",
            "1200000",
            "-rc_init_occupancy",
            "1200000",
            "-intra_vlc",
            "1",
            "-non_linear_quant",
            "1",
            "-dc",
            "10",
            "-ps",
            "1",
            "-qmin",
            "1",
            "-qmax",
            "3",
            "-pix_fmt",
            "yuv422p",
            "-c:a",
            "pcm_s16le",
            "-ac",
            "4"};
}

} // namespace mxftest
