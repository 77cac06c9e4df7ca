// Kinefinity slate text: field lines and the candidate table.
#include "Services/Sidecars/KinefinitySlateParser.h"

#include "Services/Sidecars/SidecarCandidate.h"

#include <QString>

namespace kb::KinefinitySlateParser {

namespace {

using T = MetadataSemanticType;
using C = MetadataConfidence;

// The range covers line feed, vertical tab, form feed and carriage return; the others are the
// Unicode next line, line separator and paragraph separator. A CR LF pair gives an extra empty
// line, which is skipped for want of a colon.
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

struct Row {
    T type;
    const char* key;
    C confidence;
};

// Keys must be spelled exactly as slateFields stores them, with the same letter case and without
// dots, or the lookup misses. The row order is the order of the candidates.
constexpr Row kRows[] = {
    {T::cameraModel, "Camera Model", C::high},
    {T::clipName, "Clip Name", C::medium},
    {T::formatFPS, "Project FPS", C::medium},
    {T::captureFPS, "Sensor FPS", C::medium},
    {T::startTimecode, "SMPTE first frame", C::high},
    {T::recordingMode, "Codec", C::medium},
    {T::iso, "ISO", C::medium},
    {T::whiteBalance, "K", C::medium},
    {T::tint, "CC", C::medium},
    {T::shutter, "Exposure", C::medium},
    {T::nd, "ND filter", C::medium},
    {T::lut, "3D-LUT", C::medium},
};

} // namespace

bool canParse(const std::string& text) {
    // The words are sought in the slate's text; the file's name plays no part here.
    const QString lower = QString::fromStdString(text).toLower();
    return lower.contains(u"slate.txt") && lower.contains(u"clip name") && lower.contains(u"camera model");
}

std::map<std::string, std::string> slateFields(const std::string& text) {
    std::map<std::string, std::string> fields;
    const QString all = QString::fromStdString(text);
    qsizetype start = 0;
    // The "<=" gives one last pass at the end of the text, where the line is empty and start then
    // moves past the size, ending the loop.
    while (start <= all.size()) {
        qsizetype end = start;
        while (end < all.size() && !isLineBreak(all[end]))
            ++end;
        const QString line = all.mid(start, end - start);
        start = end + 1;

        qsizetype first = 0;
        while (first < line.size() && (line[first] == u' ' || line[first] == u'\t'))
            ++first;
        if (first < line.size() && line[first] == u'#')
            continue;
        // Cutting at the first colon keeps later ones in the value: "SMPTE first frame:
        // 10:11:12:13" keeps its whole timecode.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        // Dots go before the trim, so a padded key such as "Clip Name ....:" becomes "Clip Name"
        // with no space left at its end.
        const QString key = line.left(colon).remove(u'.').trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        // A dropped line does not touch the map, so an earlier usable value for the same key
        // survives a later "N/A".
        if (key.isEmpty() || value.isEmpty() || value.compare(u"N/A", Qt::CaseInsensitive) == 0)
            continue;
        fields[key.toStdString()] = value.toStdString();
    }
    return fields;
}

std::vector<MetadataCandidate> candidates(const std::string& text) {
    const auto fields = slateFields(text);
    // A missing key gives an empty string, which add() below turns into no candidate.
    auto field = [&](const char* key) -> std::string {
        const auto it = fields.find(key);
        return it == fields.end() ? std::string{} : sidecarcandidate::trimmed(it->second);
    };
    std::vector<MetadataCandidate> out;
    // Added without looking at the fields, so callers should have had canParse accept the text
    // first.
    out.push_back(
        sidecarcandidate::make(T::cameraManufacturer, "KinefinitySlate.Manufacturer", "Kinefinity", C::high));
    auto add = [&](T type, const std::string& key, const std::string& value, C confidence) {
        if (!value.empty())
            out.push_back(sidecarcandidate::make(type, "KinefinitySlate." + key, value, confidence));
    };
    for (const Row& row : kRows)
        add(row.type, row.key, field(row.key), row.confidence);
    // The reel is the first four characters of the clip name: "A001C002" gives "A001". A shorter
    // name gives no reel. The candidate keeps the raw key of the clip name it comes from.
    const QString clipName = QString::fromStdString(field("Clip Name"));
    if (clipName.size() >= 4)
        add(T::reel, "Clip Name", clipName.left(4).toStdString(), C::medium);
    add(T::look, "Light", field("Light"), C::medium);
    add(T::colorScience, "Image Format", field("Image Format"), C::medium);
    return out;
}

} // namespace kb::KinefinitySlateParser
