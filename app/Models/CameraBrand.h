// Camera makers whose conventions the metadata interpreters know.
#pragma once

#include "Support/JsonCoding.h"

namespace kb {

// Camera makers whose conventions the interpreters know. Raw value = display text.
enum class CameraBrand {
    generic,
    sony,
    blackmagicDesign,
    zorv,
    red,
    canon,
    panasonic,
    nikon,
    fujifilm,
    dji,
    gopro,
    zCam,
    kinefinity,
    panavision,
    leica,
    sigma,
    apple,
};

template <> struct EnumTable<CameraBrand> {
    using E = CameraBrand;
    static constexpr std::array<EnumEntry<E>, 17> entries{{
        {E::generic, "generic"},
        {E::sony, "Sony"},
        {E::blackmagicDesign, "Blackmagic Design"},
        {E::zorv, "ZORV"},
        {E::red, "RED"},
        {E::canon, "Canon"},
        {E::panasonic, "Panasonic"},
        {E::nikon, "Nikon"},
        {E::fujifilm, "Fujifilm"},
        {E::dji, "DJI"},
        {E::gopro, "GoPro"},
        {E::zCam, "Z CAM"},
        {E::kinefinity, "Kinefinity"},
        {E::panavision, "Panavision"},
        {E::leica, "Leica"},
        {E::sigma, "Sigma"},
        {E::apple, "Apple"},
    }};
};

} // namespace kb
