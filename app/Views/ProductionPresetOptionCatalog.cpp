// The production preset editor's option tables and the functions that narrow them.
#include "Views/ProductionPresetOptionCatalog.h"

#include "Support/NaturalOrder.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

namespace kb::ProductionPresetOptionCatalog {

// Holds the fixed option lists and the tables that list values by camera maker, and narrows them
// to a choice of makers. The lists and tables are built once and handed out by const reference.
// flattened() and filteredOptions() turn a table into one sorted list without repeats, both ending
// in uniqueSorted(); filteredSelection() trims a stored selection against such lists. The maker
// name is the key that ties things together: a name passed to filteredOptions() finds its entry
// only if it equals the table's spelling, case aside.
const QStringList& cameraManufacturers() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid for callers. The list goes out as written, without passing
    // through uniqueSorted(), so the order here is the order a caller receives. A maker added here
    // needs an entry under the same name in each of the four tables below, or choosing it alone
    // yields no options there.
    static const QStringList list{
        QStringLiteral("ZORV"),  QStringLiteral("Blackmagic Design"), QStringLiteral("Canon"),
        QStringLiteral("DJI"),   QStringLiteral("Fujifilm"),          QStringLiteral("Kinefinity"),
        QStringLiteral("Nikon"), QStringLiteral("Panasonic"),         QStringLiteral("RED"),
        QStringLiteral("Sony"),
    };
    return list;
}

// Encoders are not tied to a camera maker, so this is a flat list with nothing to narrow. It is
// not sorted on return either: it is alphabetical because it is written that way, and a new name
// has to be put in its place by hand.
const QStringList& encoderSoftware() {
    static const QStringList list{
        QStringLiteral("Adobe Media Encoder"),
        QStringLiteral("Adobe Premiere Pro"),
        QStringLiteral("Apple Compressor"),
        QStringLiteral("Apple Final Cut Pro"),
        QStringLiteral("Atomos"),
        QStringLiteral("DaVinci Resolve"),
        QStringLiteral("Ninja"),
        QStringLiteral("QuickTime"),
    };
    return list;
}

// Pairs a maker with its models. The order within a maker carries no meaning, since the functions
// that read a table sort their result; "Canon EOS C70" can therefore stand between two C300
// models. Model names start with the brand or product line, which keeps them distinguishable once
// the makers are mixed in one list. No model appears twice, so flattening this table returns all
// 173.
const MakerTable& cameraModelsByManufacturer() {
    // 173 models.
    static const MakerTable table{
        {QStringLiteral("ZORV"),
         {QStringLiteral("CORVEN 291"),
          QStringLiteral("CORVEN 47"),
          QStringLiteral("CORVEN 83"),
          QStringLiteral("CORVEN Cendra"),
          QStringLiteral("CORVEN Cendra JH"),
          QStringLiteral("CORVEN Cendra Mirel"),
          QStringLiteral("CORVEN Cendra Ostra"),
          QStringLiteral("CORVEN KW"),
          QStringLiteral("CORVEN L"),
          QStringLiteral("CORVEN Nuro"),
          QStringLiteral("CORVEN Nuro KW"),
          QStringLiteral("CORVEN QVD"),
          QStringLiteral("CORVEN QVD Mirel"),
          QStringLiteral("CORVEN QVD Ostra"),
          QStringLiteral("CORVEN WT"),
          QStringLiteral("CORVEN WT L"),
          QStringLiteral("CORVEN WT Mirel"),
          QStringLiteral("CORVEN WT Ostra"),
          QStringLiteral("TALORA"),
          QStringLiteral("ZORVMATIC T-60"),
          QStringLiteral("ZORVMATIC T-61")}},
        {QStringLiteral("Blackmagic Design"),
         {QStringLiteral("Blackmagic Cinema Camera 2.5K"),
          QStringLiteral("Blackmagic Cinema Camera 6K"),
          QStringLiteral("Blackmagic Design URSA Cine 12K"),
          QStringLiteral("Blackmagic Micro Cinema Camera"),
          QStringLiteral("Blackmagic Micro Studio Camera 4K"),
          QStringLiteral("Blackmagic Micro Studio Camera 4K G2"),
          QStringLiteral("Blackmagic Pocket Cinema Camera 4K"),
          QStringLiteral("Blackmagic Pocket Cinema Camera 6K"),
          QStringLiteral("Blackmagic Pocket Cinema Camera 6K G2"),
          QStringLiteral("Blackmagic Pocket Cinema Camera 6K Pro"),
          QStringLiteral("Blackmagic PYXIS 6K"),
          QStringLiteral("Blackmagic Studio Camera 4K Plus"),
          QStringLiteral("Blackmagic Studio Camera 4K Pro"),
          QStringLiteral("Blackmagic Studio Camera 6K Pro"),
          QStringLiteral("Blackmagic URSA Broadcast G2"),
          QStringLiteral("Blackmagic URSA Mini 4K"),
          QStringLiteral("Blackmagic URSA Mini 4.6K"),
          QStringLiteral("Blackmagic URSA Mini Pro 4.6K"),
          QStringLiteral("Blackmagic URSA Mini Pro 4.6K G2"),
          QStringLiteral("Blackmagic URSA Mini Pro 12K"),
          QStringLiteral("Blackmagic URSA Mini Pro 12K OLPF")}},
        {QStringLiteral("Canon"),
         {QStringLiteral("Canon EOS C100"),
          QStringLiteral("Canon EOS C100 Mark II"),
          QStringLiteral("Canon EOS C200"),
          QStringLiteral("Canon EOS C300"),
          QStringLiteral("Canon EOS C300 Mark II"),
          QStringLiteral("Canon EOS C70"),
          QStringLiteral("Canon EOS C300 Mark III"),
          QStringLiteral("Canon EOS C400"),
          QStringLiteral("Canon EOS C500"),
          QStringLiteral("Canon EOS C500 Mark II"),
          QStringLiteral("Canon EOS C700"),
          QStringLiteral("Canon EOS C700 FF"),
          QStringLiteral("Canon EOS R5"),
          QStringLiteral("Canon EOS R5 C"),
          QStringLiteral("Canon EOS R5 Mark II"),
          QStringLiteral("Canon EOS R6 Mark II"),
          QStringLiteral("Canon EOS R3"),
          QStringLiteral("Canon EOS R7"),
          QStringLiteral("Canon ME20F-SH"),
          QStringLiteral("Canon XF605")}},
        {QStringLiteral("DJI"),
         {QStringLiteral("DJI Inspire 2"), QStringLiteral("DJI Inspire 3"),
          QStringLiteral("DJI Mavic 3 Cine"), QStringLiteral("DJI Mavic 3 Pro Cine"),
          QStringLiteral("DJI Mavic 4 Pro"), QStringLiteral("DJI Mini 4 Pro"),
          QStringLiteral("DJI Osmo Action 4"), QStringLiteral("DJI Osmo Action 5 Pro"),
          QStringLiteral("DJI Osmo Pocket 3"), QStringLiteral("DJI Ronin 4D"),
          QStringLiteral("DJI Zenmuse X5S"), QStringLiteral("DJI Zenmuse X7"),
          QStringLiteral("DJI Zenmuse X9")}},
        {QStringLiteral("Fujifilm"),
         {QStringLiteral("Fujifilm X-H2"), QStringLiteral("Fujifilm X-H2S"), QStringLiteral("Fujifilm X-T3"),
          QStringLiteral("Fujifilm X-T4"), QStringLiteral("Fujifilm X-T5"), QStringLiteral("Fujifilm X-S10"),
          QStringLiteral("Fujifilm X-S20"), QStringLiteral("Fujifilm GFX100"),
          QStringLiteral("Fujifilm GFX100 II"), QStringLiteral("Fujifilm GFX100S"),
          QStringLiteral("Fujifilm GFX100S II"), QStringLiteral("Fujifilm GFX ETERNA")}},
        {QStringLiteral("Kinefinity"),
         {QStringLiteral("Kinefinity KineMAX 6K"), QStringLiteral("Kinefinity MAVO"),
          QStringLiteral("Kinefinity MAVO LF"), QStringLiteral("Kinefinity MAVO mark2 LF"),
          QStringLiteral("Kinefinity MAVO mark2 S35"), QStringLiteral("Kinefinity MAVO Edge 6K"),
          QStringLiteral("Kinefinity MAVO Edge 8K"), QStringLiteral("Kinefinity TERRA 4K"),
          QStringLiteral("Kinefinity TERRA 6K")}},
        {QStringLiteral("Nikon"),
         {QStringLiteral("Nikon D5"), QStringLiteral("Nikon D6"), QStringLiteral("Nikon D780"),
          QStringLiteral("Nikon D850"), QStringLiteral("Nikon Z 5"), QStringLiteral("Nikon Z 6"),
          QStringLiteral("Nikon Z 6II"), QStringLiteral("Nikon Z 6III"), QStringLiteral("Nikon Z 7"),
          QStringLiteral("Nikon Z 7II"), QStringLiteral("Nikon Z 8"), QStringLiteral("Nikon Z 9"),
          QStringLiteral("Nikon Z f"), QStringLiteral("Nikon Z fc")}},
        {QStringLiteral("Panasonic"),
         {QStringLiteral("Panasonic AG-CX350"),    QStringLiteral("Panasonic AU-EVA1"),
          QStringLiteral("Panasonic DC-BGH1"),     QStringLiteral("Panasonic DC-BS1H"),
          QStringLiteral("Panasonic DC-GH7"),      QStringLiteral("Panasonic DC-GH5"),
          QStringLiteral("Panasonic DC-GH5S"),     QStringLiteral("Panasonic DC-GH6"),
          QStringLiteral("Panasonic DC-G9M2"),     QStringLiteral("Panasonic DC-S1"),
          QStringLiteral("Panasonic DC-S1H"),      QStringLiteral("Panasonic DC-S1R"),
          QStringLiteral("Panasonic DC-S5"),       QStringLiteral("Panasonic DC-S5M2"),
          QStringLiteral("Panasonic DC-S5M2X"),    QStringLiteral("Panasonic DC-S9"),
          QStringLiteral("Panasonic HC-X2"),       QStringLiteral("Panasonic HC-X20"),
          QStringLiteral("Panasonic VariCam 35"),  QStringLiteral("Panasonic VariCam LT"),
          QStringLiteral("Panasonic VariCam Pure")}},
        {QStringLiteral("RED"),
         {QStringLiteral("RED DSMC2 GEMINI"), QStringLiteral("RED DSMC2 HELIUM"),
          QStringLiteral("RED DSMC2 MONSTRO"), QStringLiteral("RED DSMC2 SCARLET-W"),
          QStringLiteral("RED DSMC2 WEAPON"), QStringLiteral("RED EPIC DRAGON"), QStringLiteral("RED EPIC-W"),
          QStringLiteral("RED KOMODO"), QStringLiteral("RED KOMODO-X"), QStringLiteral("RED ONE"),
          QStringLiteral("RED RANGER GEMINI"), QStringLiteral("RED RANGER HELIUM"),
          QStringLiteral("RED RANGER MONSTRO"), QStringLiteral("RED SCARLET DRAGON"),
          QStringLiteral("RED V-RAPTOR"), QStringLiteral("RED V-RAPTOR 8K S35"),
          QStringLiteral("RED V-RAPTOR XL"), QStringLiteral("RED V-RAPTOR XL 8K S35")}},
        {QStringLiteral("Sony"), {QStringLiteral("Sony BURANO"),    QStringLiteral("Sony F5"),
                                  QStringLiteral("Sony F55"),       QStringLiteral("Sony F65"),
                                  QStringLiteral("Sony ILCE-7SM3"), QStringLiteral("Sony ILCE-1"),
                                  QStringLiteral("Sony ILCE-1M2"),  QStringLiteral("Sony ILCE-7M4"),
                                  QStringLiteral("Sony ILCE-7RM5"), QStringLiteral("Sony ILME-FX2"),
                                  QStringLiteral("Sony ILME-FX3"),  QStringLiteral("Sony ILME-FX30"),
                                  QStringLiteral("Sony ILME-FX6"),  QStringLiteral("Sony ILME-FX9"),
                                  QStringLiteral("Sony NEX-FS700"), QStringLiteral("Sony PXW-FS5"),
                                  QStringLiteral("Sony PXW-FS5M2"), QStringLiteral("Sony PXW-FS7"),
                                  QStringLiteral("Sony PXW-FS7M2"), QStringLiteral("Sony PXW-Z280"),
                                  QStringLiteral("Sony PXW-Z750"),  QStringLiteral("Sony VENICE"),
                                  QStringLiteral("Sony VENICE 2"),  QStringLiteral("Sony XDCAM PXW-FX9")}},
    };
    return table;
}

// A format that several makers use is repeated under each of them, so that one maker's entry is
// complete by itself. The spelling must then match apart from case, or the same format would be
// offered twice. Choosing "Blackmagic Design" and "RED" joins 3 + 3 = 6 entries; "Apple ProRes 422
// HQ" and "Apple ProRes 4444" occur in both, so 4 options are left.
const MakerTable& codecOrRawFormatsByManufacturer() {
    // 53 entries, 21 distinct.
    static const MakerTable table{
        {QStringLiteral("ZORV"),
         {QStringLiteral("ZORVRAW"), QStringLiteral("ZORVRAW MXF"), QStringLiteral("Apple ProRes 422 HQ"),
          QStringLiteral("Apple ProRes 4444"), QStringLiteral("Apple ProRes 4444 XQ")}},
        {QStringLiteral("Blackmagic Design"),
         {QStringLiteral("Apple ProRes 422 HQ"), QStringLiteral("Apple ProRes 4444"),
          QStringLiteral("Blackmagic RAW")}},
        {QStringLiteral("Canon"),
         {QStringLiteral("Apple ProRes RAW"), QStringLiteral("Apple ProRes RAW HQ"),
          QStringLiteral("Canon Cinema RAW Light"), QStringLiteral("H.264"), QStringLiteral("H.265")}},
        {QStringLiteral("DJI"),
         {QStringLiteral("Apple ProRes RAW"), QStringLiteral("Apple ProRes RAW HQ"),
          QStringLiteral("Apple ProRes 422 HQ"), QStringLiteral("Apple ProRes 4444 XQ"),
          QStringLiteral("CinemaDNG"), QStringLiteral("DJI CinemaDNG"), QStringLiteral("H.264"),
          QStringLiteral("H.265")}},
        {QStringLiteral("Fujifilm"),
         {QStringLiteral("Apple ProRes 422 HQ"), QStringLiteral("Apple ProRes RAW"),
          QStringLiteral("Apple ProRes RAW HQ"), QStringLiteral("H.264"), QStringLiteral("H.265")}},
        {QStringLiteral("Kinefinity"),
         {QStringLiteral("Apple ProRes 422 HQ"), QStringLiteral("Apple ProRes 4444"),
          QStringLiteral("CinemaDNG"), QStringLiteral("H.264"), QStringLiteral("H.265")}},
        {QStringLiteral("Nikon"),
         {QStringLiteral("Apple ProRes RAW"), QStringLiteral("Apple ProRes RAW HQ"), QStringLiteral("H.264"),
          QStringLiteral("H.265"), QStringLiteral("Nikon N-RAW")}},
        {QStringLiteral("Panasonic"),
         {QStringLiteral("Apple ProRes RAW"), QStringLiteral("Apple ProRes RAW HQ"),
          QStringLiteral("AVC-Intra"), QStringLiteral("H.264"), QStringLiteral("H.265"),
          QStringLiteral("Panasonic V-RAW")}},
        {QStringLiteral("RED"),
         {QStringLiteral("Apple ProRes 422 HQ"), QStringLiteral("Apple ProRes 4444"),
          QStringLiteral("REDCODE RAW")}},
        {QStringLiteral("Sony"),
         {QStringLiteral("Apple ProRes RAW"), QStringLiteral("Apple ProRes RAW HQ"), QStringLiteral("H.264"),
          QStringLiteral("H.265"), QStringLiteral("Sony X-OCN"), QStringLiteral("Sony XAVC"),
          QStringLiteral("Sony XAVC HS"), QStringLiteral("Sony XAVC-I")}},
    };
    return table;
}

// "Rec.709" stands under all ten makers, "HLG" and "Linear RAW" under four each, and the other 14
// names once: 14 + 10 + 4 + 4 = 32 entries, which flatten to 14 + 3 = 17. The two counts in the
// note below have to be kept up by hand when an entry is added.
const MakerTable& gammasByManufacturer() {
    // 32 entries, 17 distinct.
    static const MakerTable table{
        {QStringLiteral("ZORV"),
         {QStringLiteral("ZORV Kurv3"), QStringLiteral("ZORV Kurv4"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Blackmagic Design"),
         {QStringLiteral("Blackmagic Design Film"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Canon"),
         {QStringLiteral("Canon Log 2"), QStringLiteral("Canon Log 3"), QStringLiteral("HLG"),
          QStringLiteral("Rec.709")}},
        {QStringLiteral("DJI"),
         {QStringLiteral("DJI D-Log"), QStringLiteral("DJI D-Log M"), QStringLiteral("Linear RAW"),
          QStringLiteral("Rec.709")}},
        {QStringLiteral("Fujifilm"),
         {QStringLiteral("Fujifilm F-Log"), QStringLiteral("Fujifilm F-Log2"), QStringLiteral("HLG"),
          QStringLiteral("Rec.709")}},
        {QStringLiteral("Kinefinity"), {QStringLiteral("Linear RAW"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Nikon"),
         {QStringLiteral("Linear RAW"), QStringLiteral("Nikon N-Log"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Panasonic"),
         {QStringLiteral("HLG"), QStringLiteral("Linear RAW"), QStringLiteral("Panasonic V-Log"),
          QStringLiteral("Rec.709")}},
        {QStringLiteral("RED"), {QStringLiteral("RED Log3G10"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Sony"),
         {QStringLiteral("HLG"), QStringLiteral("Rec.709"), QStringLiteral("Sony S-Log2"),
          QStringLiteral("Sony S-Log3")}},
    };
    return table;
}

// "Rec.709" is listed here as well as among the gammas; the two tables are independent, and a
// change to one does not touch the other. "Kinefinity" has this single entry, so choosing that
// maker alone leaves one option. Ten entries of "Rec.709", four of "Rec.2020" and 11 single names
// make up the 25.
const MakerTable& gamutsByManufacturer() {
    // 25 entries, 13 distinct.
    static const MakerTable table{
        {QStringLiteral("ZORV"),
         {QStringLiteral("ZORV Wide Gamut 3"), QStringLiteral("ZORV Wide Gamut 4"),
          QStringLiteral("Rec.709")}},
        {QStringLiteral("Blackmagic Design"),
         {QStringLiteral("Blackmagic Wide Gamut"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Canon"),
         {QStringLiteral("Canon Cinema Gamut"), QStringLiteral("Rec.2020"), QStringLiteral("Rec.709")}},
        {QStringLiteral("DJI"), {QStringLiteral("DJI D-Gamut"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Fujifilm"),
         {QStringLiteral("Fujifilm F-Gamut"), QStringLiteral("Rec.2020"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Kinefinity"), {QStringLiteral("Rec.709")}},
        {QStringLiteral("Nikon"), {QStringLiteral("Nikon N-Gamut"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Panasonic"),
         {QStringLiteral("Panasonic V-Gamut"), QStringLiteral("Rec.2020"), QStringLiteral("Rec.709")}},
        {QStringLiteral("RED"), {QStringLiteral("REDWideGamutRGB"), QStringLiteral("Rec.709")}},
        {QStringLiteral("Sony"),
         {QStringLiteral("Rec.2020"), QStringLiteral("Rec.709"), QStringLiteral("Sony S-Gamut3"),
          QStringLiteral("Sony S-Gamut3.Cine")}},
    };
    return table;
}

// The one definition of equality for makers, options and selected entries. Letter case is the sole
// difference it forgives: "h.264" equals "H.264", but "H264" does not, nor does a name with an
// extra space. It does not depend on the user's locale.
bool equalIgnoringCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Scans from the front and stops at the first match. An empty list contains nothing, so the answer
// is then false, a result filteredSelection() relies on when no values are allowed.
bool containsIgnoringCase(const QStringList& list, const QString& value) {
    return std::any_of(list.begin(), list.end(),
                       [&](const QString& e) { return equalIgnoringCase(e, value); });
}

// Drops repeats first and sorts afterwards, because the spelling to keep is the one that comes
// first in the input. {"Sony", "Canon", "SONY"} is reduced to {"Sony", "Canon"} and then sorted to
// {"Canon", "Sony"}. The input is left untouched, and an empty list comes back empty.
QStringList uniqueSorted(const QStringList& values) {
    QSet<QString> seen;
    QStringList kept;
    for (const QString& value : values) {
        // The lower-case form serves only as the lookup key; the value itself is kept as it was
        // written. The set makes each check quick, where searching the kept list would compare
        // against all earlier entries.
        const QString key = value.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(value);
    }
    // Made once and shared by all comparisons of the sort, rather than once for each pair.
    const QCollator collator = naturalOrderCollator();
    // Two texts with different keys may still rank as equal for the collator. A stable sort leaves
    // such a pair in input order, so the same input gives the same list.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return kept;
}

// Puts the values of all makers in one list, dropping the maker names. Sorting comes after
// joining, so the result is ordered across makers and not grouped by them, and a value shared by
// several makers appears once: the 25 gamut entries become 13.
QStringList flattened(const MakerTable& table) {
    QStringList all;
    for (const auto& [maker, values] : table)
        all.append(values);
    return uniqueSorted(all);
}

// The options left for the chosen makers. An empty choice means no restriction and gives the whole
// table, which is different from a choice the table does not know: {"Acme"} alone gives an empty
// list, while {"Acme", "RED"} gives the values of "RED".
QStringList filteredOptions(const MakerTable& table, const QStringList& makers) {
    if (makers.isEmpty())
        return flattened(table);
    QStringList joined;
    for (const QString& maker : makers) {
        // Takes the first entry whose name matches, so a maker must have a single entry in a
        // table; values in a second one would not be found here, though flattened() would include
        // them.
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&](const auto& e) { return equalIgnoringCase(e.first, maker); });
        if (entry != table.end())
            joined.append(entry->second);
    }
    // Needed even though the table entries hold no repeats of their own: two makers can share a
    // value, and the caller's list may name one maker twice. It also makes the result independent
    // of the order in which makers were chosen.
    return uniqueSorted(joined);
}

// Removes the entries that a narrower choice has ruled out, without losing the user's own texts.
// An entry goes only if it is in known but not in allowed. With the gammas of "RED" allowed and
// all gammas known, {"Rec.709", "HLG", "My Curve"} becomes {"Rec.709", "My Curve"}: the first is
// allowed, "HLG" is known but belongs to other makers, and the last is in no table.
QStringList filteredSelection(const QStringList& selection, const QStringList& allowed,
                              const QStringList& known) {
    QStringList kept;
    for (const QString& entry : selection) {
        // The second test is what protects custom values; with the first alone they would vanish
        // as soon as a maker was chosen. So known has to be the full list: passing a narrowed one
        // would make ruled-out options look custom and keep them. If allowed is empty, just the
        // custom values remain.
        if (containsIgnoringCase(allowed, entry) || !containsIgnoringCase(known, entry))
            kept.append(entry);
    }
    // Unlike the option lists, this is not sorted or freed of repeats, so the surviving entries
    // keep the order and spelling the user gave them. If nothing was dropped the result equals the
    // input, which a caller can use to tell whether anything changed.
    return kept;
}

} // namespace kb::ProductionPresetOptionCatalog
