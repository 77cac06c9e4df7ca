// The typed form of ffprobe's JSON report: streams, frames, format and side data, holding only
// the fields the application reads. Numbers that ffprobe prints as text stay text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

using FFprobeTags = std::map<std::string, std::string>;

struct FFprobeSideData {
    std::optional<std::string> sideDataType; // "side_data_type"
    bool operator==(const FFprobeSideData&) const = default;
};

struct FFprobeStream {
    std::optional<int64_t> index;                             // "index"
    std::optional<std::string> codecType;                     // "codec_type"
    std::optional<std::string> codecName;                     // "codec_name"
    std::optional<std::string> codecTagString;                // "codec_tag_string"
    std::optional<std::string> pixFmt;                        // "pix_fmt"
    std::optional<int64_t> width;                             // "width"
    std::optional<int64_t> height;                            // "height"
    std::optional<std::string> rFrameRate;                    // "r_frame_rate"
    std::optional<std::string> avgFrameRate;                  // "avg_frame_rate"
    std::optional<std::string> duration;                      // "duration"
    std::optional<std::string> sampleRate;                    // "sample_rate"
    std::optional<int64_t> channels;                          // "channels"
    std::optional<int64_t> bitsPerSample;                     // "bits_per_sample"
    std::optional<std::string> bitsPerRawSample;              // "bits_per_raw_sample"
    std::optional<std::string> channelLayout;                 // "channel_layout"
    std::optional<std::string> colorRange;                    // "color_range"
    std::optional<std::string> colorSpace;                    // "color_space"
    std::optional<std::string> colorTransfer;                 // "color_transfer"
    std::optional<std::string> colorPrimaries;                // "color_primaries"
    std::optional<FFprobeTags> tags;                          // "tags"
    std::optional<std::vector<FFprobeSideData>> sideDataList; // "side_data_list"
    std::optional<int64_t> attachedPic;                       // "disposition"."attached_pic"
    bool operator==(const FFprobeStream&) const = default;

    // Cover art and other embedded stills come as video streams marked attached_pic.
    bool isAttachedPicture() const { return attachedPic == 1; }
};

struct FFprobeFrame {
    std::optional<std::string> colorRange;
    std::optional<std::string> colorSpace;
    std::optional<std::string> colorTransfer;
    std::optional<std::string> colorPrimaries;
    std::optional<FFprobeTags> tags;
    std::optional<std::vector<FFprobeSideData>> sideDataList;
    bool operator==(const FFprobeFrame&) const = default;
};

struct FFprobeFormat {
    std::optional<std::string> formatName; // "format_name"
    std::optional<std::string> duration;
    std::optional<FFprobeTags> tags;
    bool operator==(const FFprobeFormat&) const = default;

    // ffprobe reads single images through its image demuxers ("image2", "png_pipe", "dpx_pipe"...),
    // which report a made-up rate of 25 frames per second.
    bool isStillImage() const;
};

// The report is not JSON, not an object at the top, or a modelled field has the wrong JSON type.
class FFprobeDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FFprobePayload {
    std::optional<std::vector<FFprobeStream>> streams;
    std::optional<std::vector<FFprobeFrame>> frames;
    std::optional<FFprobeFormat> format;
    bool operator==(const FFprobePayload&) const = default;

    // The first video stream that is not an attached picture; null when there is none.
    const FFprobeStream* firstVideoStream() const;

    // Strict decode: unknown keys are skipped, missing or null keys give absent fields, and any
    // modelled value of another JSON type fails the whole document (the disposition and the
    // format name are read only when they have the expected type). A number beyond the range of a
    // double leaves its field absent. Throws FFprobeDecodingError.
    static FFprobePayload decode(std::string_view json);
};

} // namespace kb
