// Assembles a new look file from up to three .cube LUTs, each with the colour space it renders to.
#pragma once

#include "Look/LookFile.h"
#include "Metadata/Sdk/LookDescriptor.h"
#include "Span.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QorLib::Look {

// Each LUT takes one role by its target colour space: HDR rendering (Rec.2020 PQ or HLG), SDR
// rendering (Rec.709 or Rec.2020 BT.1886), a creative log-to-log LUT (GMX4/D65/Kurv4), or, as the
// only LUT, a display LUT (any display space, P3 included). One GMX4 LUT makes a Klk4 look, one
// display LUT an Xlk look, an SDR and an HDR LUT (with or without a log LUT) a Klk4c look.
// One builder is used by one thread.
class LookFileBuilder {
public:
    LookFileBuilder();
    ~LookFileBuilder();
    LookFileBuilder(const LookFileBuilder&) = delete;
    LookFileBuilder& operator=(const LookFileBuilder&) = delete;

    // Adds one LUT or changes nothing: cube parse errors pass through; a target that fits no free
    // role fails with INVALID_ARGUMENT "Invalid target color space, or LUT already set!".
    // Empty texts and design data leave those fields of the LUT absent. Returns the cube reader's
    // warnings (values clamped to 0 to 1).
    std::vector<std::string> addLut(ByteSpan cube, const Processing::ColorSpace& target,
                                    const std::string& lutFileName, const std::string& designKey,
                                    ByteSpan designData);
    void setLookNote(std::string note);
    void setCdl(const Sdk::Cdl& cdl);
    void reset();

    // The kind the added LUTs make; empty when they make no valid look.
    std::optional<Format> lookFileFormat() const;

    // The look-file bytes (empty when the writer failed: callers treat that as failure). Fails with
    // INVALID_STATE "Look file builder not ready." when lookFileFormat is empty. The builder is empty
    // afterwards, whatever happened.
    std::vector<std::uint8_t> generateLookFile();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace QorLib::Look
