// The kinds of value a metadata candidate carries.
#pragma once

#include "Support/JsonCoding.h"

namespace kb {

// The kind of value a candidate carries. Raw value = case name; no display text.
enum class MetadataSemanticType {
    gamma,
    gamut,
    colorPrimaries,
    transferFunction,
    matrix,
    pictureProfile,
    colorMode,
    recordingMode,
    captureFPS,
    formatFPS,
    startTimecode,
    timecodeFPS,
    cameraModel,
    cameraManufacturer,
    lensModel,
    iso,
    ei,
    whiteBalance,
    tint,
    shutter,
    aperture,
    nd,
    lut,
    look,
    reel,
    clipName,
    umid,
    colorScience,
    rawFormat,
    decodeGamma,
    decodeGamut,
    captureGamma,
    captureGamut,
    sensorMode,
};

template <> struct EnumTable<MetadataSemanticType> {
    using E = MetadataSemanticType;
    static constexpr std::array<EnumEntry<E>, 34> entries{{
        {E::gamma, "gamma"},
        {E::gamut, "gamut"},
        {E::colorPrimaries, "colorPrimaries"},
        {E::transferFunction, "transferFunction"},
        {E::matrix, "matrix"},
        {E::pictureProfile, "pictureProfile"},
        {E::colorMode, "colorMode"},
        {E::recordingMode, "recordingMode"},
        {E::captureFPS, "captureFPS"},
        {E::formatFPS, "formatFPS"},
        {E::startTimecode, "startTimecode"},
        {E::timecodeFPS, "timecodeFPS"},
        {E::cameraModel, "cameraModel"},
        {E::cameraManufacturer, "cameraManufacturer"},
        {E::lensModel, "lensModel"},
        {E::iso, "iso"},
        {E::ei, "ei"},
        {E::whiteBalance, "whiteBalance"},
        {E::tint, "tint"},
        {E::shutter, "shutter"},
        {E::aperture, "aperture"},
        {E::nd, "nd"},
        {E::lut, "lut"},
        {E::look, "look"},
        {E::reel, "reel"},
        {E::clipName, "clipName"},
        {E::umid, "umid"},
        {E::colorScience, "colorScience"},
        {E::rawFormat, "rawFormat"},
        {E::decodeGamma, "decodeGamma"},
        {E::decodeGamut, "decodeGamut"},
        {E::captureGamma, "captureGamma"},
        {E::captureGamut, "captureGamut"},
        {E::sensorMode, "sensorMode"},
    }};
};

} // namespace kb
