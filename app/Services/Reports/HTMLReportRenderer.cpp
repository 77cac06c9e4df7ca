// HTML camera report: document frame, clip articles and still cells.
#include "Services/Reports/HTMLReportRenderer.h"

#include "GenericRawKit/TextDecoding.h"

#include "Services/Reports/ReportValueLines.h"
#include "Support/Formatters.h"

#include <QString>
#include <QUrl>

namespace kb {

namespace {

using namespace ReportLines;

// Builds the report page as one string in memory. render puts the style sheet, header, reel
// sections and scan errors together; it calls renderClip for each clip of a reel, which in turn
// fills its groups through line, fixedGroup and renderVisualGroup and its images through
// renderStills. The helpers return finished markup, so what they return must not be escaped again.
// No image is read or written here: the page refers to the names that reportStillName and
// reportLogoName give, and the files must lie under exactly those names. The joined page goes
// through the UTF-8 decoder as its last step.
const char* const styleRules[] = {
    "* { box-sizing:border-box; }",
    "html { background:#fff; }",
    "body { margin:0; background:#fff; color:var(--text); font:14px "
    "-apple-system,BlinkMacSystemFont,\"Helvetica "
    "Neue\",Arial,sans-serif; }",
    // A word longer than its place (a clip name of 225 characters, a path without a space) is broken
    // where it must be, so that it neither runs over the stills nor makes the page wider than the window.
    ".report { background:var(--bg); min-height:100vh; overflow-wrap:anywhere; }",
    "header { padding:22px 16px 18px; }",
    ".brand { display:flex; align-items:center; gap:20px; }",
    ".logo { width:92px; height:92px; border-radius:20px; object-fit:cover; "
    "background:linear-gradient(145deg,#2c2c32,#0b0b0c); box-shadow:inset 0 1px 0 rgba(255,255,255,.18); }",
    ".logo-fallback { display:grid; place-items:center; font-size:42px; font-weight:800; }",
    "h1 { margin:0; font-size:30px; line-height:1.05; font-weight:800; letter-spacing:0; }",
    ".description { margin:8px 0 0; color:var(--muted); max-width:840px; }",
    ".summary-line { margin-top:18px; color:var(--muted); font-size:13px; }",
    ".production-meta { margin-top:8px; color:var(--muted); font-size:12px; display:flex; flex-wrap:wrap; "
    "gap:10px "
    "18px; }",
    ".source-path { background:var(--bar); color:var(--muted); padding:9px 16px; font:13px "
    "ui-monospace,SFMono-Regular,Menlo,monospace; overflow-wrap:anywhere; }",
    ".reel-title { display:block; margin:0; padding:9px 16px; background:var(--bar); border-top:1px solid "
    "var(--line); border-bottom:1px solid var(--line); color:var(--text); font-size:13px; font-weight:700; }",
    ".clip-row { display:grid; grid-template-columns:minmax(250px,25.5%) 1fr; column-gap:22px; padding:17px "
    "16px "
    "20px; border-bottom:1px solid var(--line); background:var(--row); }",
    ".clip-name { font-size:13px; font-weight:750; margin-bottom:3px; }",
    ".clip-date { color:var(--muted); font-size:13px; margin-bottom:16px; }",
    ".clip-tech { color:var(--text); font-size:13px; line-height:1.25; }",
    ".clip-tech .muted { color:var(--muted); }",
    ".meta-group { padding:7px 0; border-top:1px solid var(--line); }",
    ".meta-group:first-child { border-top:0; padding-top:0; }",
    ".meta-title { color:var(--dim); font-size:10px; font-weight:800; text-transform:uppercase; "
    "letter-spacing:.05em; margin-bottom:3px; }",
    ".meta-line { color:var(--text); }",
    ".audio { margin-top:13px; }",
    ".stills { display:grid; grid-template-columns:repeat(3,minmax(0,1fr)); gap:15px; align-items:start; }",
    "img.thumb { width:100%; object-fit:cover; background:#161616; display:block; }",
    ".empty-thumb { width:100%; aspect-ratio:16/9; background:#161616; display:grid; place-items:center; "
    "color:var(--dim); font-size:12px; }",
    ".errors { padding:12px 16px; border-top:1px solid var(--line); color:var(--text); "
    "background:var(--bar); }",
    ".errors h2 { margin:0 0 8px; font-size:14px; }",
    ".errors li { margin-bottom:5px; color:var(--muted); }",
};

// render wraps these in the max-width:760px block. They name just the properties that change, so a
// rule dropped from styleRules is not made up for here.
const char* const smallScreenRules[] = {
    ".brand { align-items:flex-start; }",
    ".logo { width:68px; height:68px; border-radius:14px; }",
    "h1 { font-size:25px; }",
    ".clip-row { grid-template-columns:1fr; gap:14px; }",
    ".stills { grid-template-columns:1fr; }",
};

// render wraps these in the print block. Sizes are in points because they are meant for paper, and
// the page margin is zero, so the padding of the rows is the white edge on the sheet. A clip row
// is kept whole on one page by both the older and the newer spelling of the break rule.
const char* const printRules[] = {
    "@page { size:A4 portrait; margin:0; }",
    "body { background:#fff; font-size:9pt; -webkit-print-color-adjust:exact; print-color-adjust:exact; }",
    ".report { min-height:auto; }",
    "header { padding:12pt 12pt 13pt; }",
    ".logo { width:52pt; height:52pt; border-radius:10pt; }",
    "h1 { font-size:17pt; }",
    ".summary-line { margin-top:12pt; font-size:8.4pt; }",
    ".production-meta, .description { font-size:7.6pt; }",
    ".source-path { padding:6pt 12pt; font-size:8pt; }",
    ".reel-title { padding:6pt 12pt; font-size:8pt; }",
    ".clip-row { grid-template-columns:25% 1fr; gap:11pt; padding:10pt 12pt 12pt; page-break-inside:avoid; "
    "break-inside:avoid; }",
    ".clip-name, .clip-date, .clip-tech { font-size:8pt; }",
    ".clip-date { margin-bottom:9pt; }",
    ".meta-group { padding:4pt 0; }",
    ".meta-title { font-size:6.3pt; }",
    ".audio { margin-top:8pt; }",
    ".stills { gap:8pt; }",
};

// Defines the colour variables that the other rules read through var(), so a theme differs in this
// one rule. A theme value other than dark gets the light colours. A variable used in styleRules
// must be defined here for both themes, or the browser drops the declaration that uses it.
std::string rootRule(ReportTheme theme) {
    const bool dark = theme == ReportTheme::dark;
    return std::string(":root { color-scheme:") + (dark ? "dark" : "light") +
           "; --bg:" + (dark ? "#050505" : "#ffffff") + "; --row:" + (dark ? "#080808" : "#ffffff") +
           "; --bar:" + (dark ? "#1b1b1d" : "#eeeeef") + "; --line:" + (dark ? "#1f1f20" : "#d8d8dc") +
           "; --text:" + (dark ? "#f4f4f4" : "#111111") + "; --muted:" + (dark ? "#a7a7ad" : "#5f6066") +
           "; --dim:" + (dark ? "#717176" : "#8a8c93") + "; }";
}

// File names from media can hold "#", "?" or "%", which would break a bare reference.
std::string encodedFileName(const std::string& name) {
    // Letters, digits, "-", ".", "_" and "~" stay and the other bytes are percent-encoded, so
    // "A#1.jpg" becomes "A%231.jpg". A slash is encoded too, which is why this takes a single file
    // name and not a path.
    return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(name))).toStdString();
}

std::string byteText(std::int64_t bytes) {
    return ReportFormatters::fileSize(bytes);
}

// Looks up the hidden field IDs of the "visualReports" target. A report whose settings have no
// entry for that target hides nothing.
bool hidden(const MetadataVisibilitySettings& visibility, const std::string& fieldID) {
    auto it = visibility.hiddenFieldIDsByTarget.find("visualReports");
    return it != visibility.hiddenFieldIDsByTarget.end() && it->second.count(fieldID);
}

// Makes one metadata line, or an empty string when there is nothing to show. The prefix and the
// value are escaped together, so callers pass plain text; kind goes into the class attribute as it
// is and must be a plain class name.
std::string line(const std::string& prefix, const std::string& value, const std::string& fieldID,
                 const char* kind, const MetadataVisibilitySettings& visibility) {
    // "None" counts as no value, which lets callers pass it for an absent setting and have the
    // line vanish. "Unknown" is not dropped: it is printed unless the field is hidden.
    if (hidden(visibility, fieldID) || value.empty() || value == "None")
        return "";
    return std::string("<div class=\"") + kind + "\">" + HTMLReportRenderer::escape(prefix + value) +
           "</div>";
}

// Empty parts keep their place: {"a", "", "b"} joined with a line break gives a blank line between
// a and b. The browser collapses that white space, so the page looks the same.
std::string joinSlots(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

// Unlike renderVisualGroup, this prints the box and its title even when every part is empty, so a
// group whose fields are all hidden still shows its heading. The title and the parts are inserted
// as markup, so they must be escaped or literal already.
std::string fixedGroup(const std::string& title, const std::vector<std::string>& parts) {
    return "      <div class=\"meta-group\">\n        <div class=\"meta-title\">" + title +
           "</div>\n        " + joinSlots(parts, "\n        ") + "\n      </div>";
}

std::string renderLogo(const CameraReport& report) {
    // The name is encoded for the URL first and escaped for the attribute second. The other order
    // would percent-encode the entities and point at a file that does not exist.
    if (const auto& logo = report.production.logoPath)
        return "<img class=\"logo\" src=\"" +
               HTMLReportRenderer::escape(encodedFileName(reportLogoName(*logo))) + "\" alt=\"\">";
    // Without a logo the box shows the first character of the title, escaped because that
    // character can itself be "<" or "&".
    return "<div class=\"logo logo-fallback\">" +
           HTMLReportRenderer::escape(firstCharacter(report.displayTitle())) + "</div>";
}

std::string renderProductionMeta(const ProductionInfo& p) {
    std::string spans;
    // The order here is the order on the page. The entries point at the strings inside p, so
    // nothing is copied and the table must not outlive p.
    const std::pair<const char*, const std::string*> entries[] = {{"Project: ", &p.project},
                                                                  {"Director: ", &p.director},
                                                                  {"DOP: ", &p.dop},
                                                                  {"DIT: ", &p.dit},
                                                                  {"Notes: ", &p.notes}};
    for (const auto& [label, value] : entries)
        if (!value->empty())
            spans += "<span>" + HTMLReportRenderer::escape(label + *value) + "</span>";
    // When all five texts are empty the whole block is left out, so no empty flex box adds its
    // margin to the header.
    return spans.empty() ? "" : "<div class=\"production-meta\">" + spans + "</div>";
}

// Returns nothing for a scan without errors, so the heading does not appear alone. Path and
// message are escaped separately because the strong tags between them must stay markup.
std::string renderErrors(const std::vector<ScanErrorItem>& errors) {
    if (errors.empty())
        return "";
    std::string items;
    for (const auto& e : errors)
        items += "<li><strong>" + HTMLReportRenderer::escape(e.path) +
                 "</strong>: " + HTMLReportRenderer::escape(e.message) + "</li>";
    return "<section class=\"errors\"><h2>Errors</h2><ul>" + items + "</ul></section>";
}

} // namespace

// Goes through the text once, so the "&" of an entity just written is not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Calling it on text that is already escaped does double it, "&amp;"
// turning into "&amp;amp;". The single quote is left alone, so attribute values must stand in
// double quotes. The bytes of multi-byte UTF-8 characters match none of the cases and pass
// unchanged.
std::string HTMLReportRenderer::escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Prints the given fields in the order of the list, with the catalogue's own title and display
// text. The raw value of a field doubles as the ID that the visibility settings are checked
// against.
std::string HTMLReportRenderer::renderVisualGroup(const std::string& title,
                                                  const std::vector<MetadataDisplayField>& fields,
                                                  const ClipMetadata& clip,
                                                  const MetadataVisibilitySettings& visibility) const {
    std::string lines;
    // The namespace has to be written out in kb::title, because the parameter called title hides
    // the function of that name.
    for (MetadataDisplayField field : fields)
        lines += line(std::string(kb::title(field)) + ": ", displayValue(field, clip),
                      std::string(rawValue(field)), "meta-line muted", visibility);
    // When every field is hidden or without a value the group goes away, heading included.
    if (lines.empty())
        return "";
    return "      <div class=\"meta-group\">\n        <div class=\"meta-title\">" + escape(title) +
           "</div>\n        " + lines + "\n      </div>";
}

// Returns three cells in every case, so the three-column grid is filled and the rows of the report
// line up.
std::string HTMLReportRenderer::renderStills(const ClipMetadata& clip, const AssetMode& mode) const {
    const auto stills = stillList(clip);
    if (stills.empty())
        return std::string("<div class=\"empty-thumb\">No still</div>") +
               "<div class=\"empty-thumb\">No still</div>" + "<div class=\"empty-thumb\">No still</div>";
    // The shape falls back to 16/9 unless both dimensions are known and give a positive ratio. The
    // height test keeps zero out of the division, and a zero or negative width or desqueeze factor
    // is caught by r > 0. For example, 2880 by 2160 with a factor of 2 gives about 2.67, and a
    // missing factor counts as 1.
    std::string ratio = "16/9";
    if (clip.width && clip.height && *clip.height >= 1) {
        const double r = double(*clip.width) / double(*clip.height) * clip.desqueezeFactor.value_or(1.0);
        if (r > 0)
            ratio = ReportFormatters::cleanNumber(r) + "/1";
    }
    std::string cells;
    // The remainder repeats stills when there are fewer than three: one still fills all cells, two
    // give first, second, first. From a longer list the first three are used. The list is not
    // empty here, so the remainder never divides by zero.
    for (size_t i = 0; i < 3; ++i) {
        const std::string name = reportStillName(clip, stills[i % stills.size()]);
        std::string src;
        // With a folder the source is an absolute file URL. QUrl encodes the whole path and keeps
        // its slashes, so encodedFileName must not be applied as well, or the percent signs would
        // be encoded a second time. The relative form encodes just the name and writes the
        // "stills/" part itself.
        if (mode.folder)
            src = QUrl::fromLocalFile(QString::fromStdString((*mode.folder / "stills" / name).string()))
                      .toString(QUrl::FullyEncoded)
                      .toStdString();
        else
            src = "stills/" + encodedFileName(name);
        cells += "<img class=\"thumb\" src=\"" + escape(src) + "\" style=\"aspect-ratio:" + escape(ratio) +
                 "\" alt=\"\">";
    }
    return cells;
}

// Prepares the texts and groups first and then writes the article from top to bottom. The clip
// name and date and the Format group are written without line(), so the visibility settings do not
// reach them. The other fields pass through line(), each under the field ID given beside it.
std::string HTMLReportRenderer::renderClip(const ClipMetadata& clip, const CameraReport& report,
                                           const AssetMode& mode) const {
    const auto& vis = report.metadataVisibility;
    const std::string formatLine1 = containerName(clip) + " - " +
                                    ReportFormatters::duration(clip.durationSeconds) + " " +
                                    estimatedFrameCount(clip);
    const std::string formatLine2 = byteText(clip.fileSizeBytes) + " - " +
                                    escape(clip.codec.value_or("Unknown")) + " " + estimatedDataRate(clip);
    const std::string cameraName = clip.camera.displayName();

    std::string lensGroup =
        renderVisualGroup("Lens / Exposure",
                          {MetadataDisplayField::lensModel, MetadataDisplayField::lensAperture,
                           MetadataDisplayField::exposureISO, MetadataDisplayField::exposureWhiteBalance,
                           MetadataDisplayField::exposureTint, MetadataDisplayField::exposureShutter,
                           MetadataDisplayField::exposureND, MetadataDisplayField::exposureUMID},
                          clip, vis);
    // These two stay empty for an audio file, so its article has no Image and Color groups at all,
    // rather than boxes full of "Unknown".
    std::string imageGroup;
    std::string colorGroup;
    if (!isAudioFile(clip)) {
        const std::string fps = clip.frameRate ? ReportFormatters::cleanNumber(*clip.frameRate) : "Unknown";
        // A missing, zero or negative factor becomes "None" below, which line() leaves out. A
        // factor of 1 is positive and is still printed.
        const bool desqueeze = clip.desqueezeFactor && *clip.desqueezeFactor > 0;
        imageGroup = fixedGroup(
            "Image", {line("", ReportFormatters::resolution(clip.width, clip.height) + " - " + fps + " fps",
                           "videoResolution", "meta-line", vis),
                      line("", captureFormatFPSLine(clip).value_or("Unknown"), "videoCaptureFPS",
                           "meta-line muted", vis),
                      line("Aspect: ", aspectLine(clip), "videoAspect", "meta-line muted", vis),
                      line("Desqueeze: ",
                           desqueeze ? ReportFormatters::cleanNumber(*clip.desqueezeFactor) + "x" : "None",
                           "videoDesqueeze", "meta-line muted", vis)});
        // A clip without an applied conversion passes "None", so its Conversion line disappears
        // while the Color box stays.
        colorGroup = fixedGroup(
            "Color", {line("", colorLine(clip), "colorProfile", "meta-line", vis),
                      line("Conversion: ", clip.colorInfo.appliedConversion.value_or("None"),
                           "colorConversion", "meta-line muted", vis),
                      line("Confidence: ", displayValue(MetadataDisplayField::colorConfidence, clip),
                           "colorConfidence", "meta-line muted", vis),
                      line("Source: ", colorSourceText(clip), "colorSource", "meta-line muted", vis)});
    }

    std::string out;
    out += "<article class=\"clip-row\">\n";
    out += "  <section class=\"clip-meta\">\n";
    out += "    <div class=\"clip-name\">" + escape(clipBaseName(clip)) + "</div>\n";
    out += "    <div class=\"clip-date\">" + escape(clipDateText(clip).value_or("Unknown date")) + "</div>\n";
    out += "    <div class=\"clip-tech\">\n";
    out += fixedGroup("Format", {"<div class=\"meta-line\">" + formatLine1 + "</div>",
                                 "<div class=\"meta-line muted\">" + formatLine2 + "</div>"}) +
           "\n";
    // An empty camera name is replaced before the call, because line() would drop an empty value
    // and leave the Camera group without its first line.
    out += fixedGroup("Camera",
                      {line("", cameraName.empty() ? "Unknown" : cameraName, "cameraModel", "meta-line", vis),
                       line("Recording: ", clip.recording.recordingMode.value_or("Unknown"),
                            "cameraRecordingMode", "meta-line", vis)}) +
           "\n";
    // The lens, image and colour groups can be empty strings; what remains then is a line of
    // spaces, which has no effect on the page.
    out += "      " + lensGroup + "\n";
    out += "      " + imageGroup + "\n";
    out += "      " + colorGroup + "\n";
    out += fixedGroup("Timecode",
                      {line("", timecodeLine(clip), "timecodeStart", "meta-line", vis),
                       line("Source: ", timecodeSourceText(clip), "timecodeSource", "meta-line muted", vis),
                       line("Confidence: ", timecodeConfidenceText(clip), "timecodeConfidence",
                            "meta-line muted", vis)}) +
           "\n";
    out += fixedGroup("Audio", {line("", audioLine(clip), "audioTracks", "meta-line", vis)}) + "\n";
    // Warnings stand outside any group, so a clip without warnings gets neither a line nor a
    // heading.
    out += "      " + line("", warningsText(clip), "warnings", "meta-line muted", vis) + "\n";
    out += "    </div>\n";
    out += "  </section>\n";
    out += "  <section class=\"stills\">\n";
    out += "    " + renderStills(clip, mode) + "\n";
    out += "  </section>\n";
    out += "</article>";
    return out;
}

std::string HTMLReportRenderer::render(const CameraReport& report, const AssetMode& mode) const {
    // Escaped once here for both the title element and the h1. renderLogo reads the plain title
    // from the report again because it has to take the first character before escaping; from the
    // escaped text, "<" would give "&".
    const std::string title = escape(report.displayTitle());
    const auto& p = report.production;
    // The order of the blocks matters. Selectors such as .logo and .clip-row occur in several of
    // them with equal weight, and CSS then lets the later rule win, so the small-screen and print
    // rules must follow the general ones.
    std::string css = "    " + rootRule(report.theme) + "\n";
    for (const char* rule : styleRules)
        css += std::string("    ") + rule + "\n";
    css += "    @media (max-width:760px) {\n";
    for (const char* rule : smallScreenRules)
        css += std::string("      ") + rule + "\n";
    css += "    }\n    @media print {\n";
    for (const char* rule : printRules)
        css += std::string("      ") + rule + "\n";
    css += "    }\n";

    std::vector<std::string> sections;
    // One section per reel, in the order reelGroups gives. The count in the heading is the size of
    // the same clip list that the articles are made from, so the two agree.
    for (const ReelGroup& group : report.reelGroups()) {
        std::vector<std::string> articles;
        for (const ClipMetadata& clip : group.clips())
            articles.push_back(renderClip(clip, report, mode));
        sections.push_back(
            "<section class=\"reel-section\">\n  <h2 class=\"reel-title\">" + escape(group.reelName()) +
            " - " + countText(std::int64_t(group.clips().size()), "clip", "clips") + " - " +
            ReportFormatters::duration(group.totalDurationSeconds()) + " - " +
            byteText(group.totalSizeBytes()) + "</h2>\n  " + joinSlots(articles, "\n") + "\n</section>");
    }

    std::string out;
    out += "<!doctype html>\n<html lang=\"en\">\n<head>\n";
    out += "  <meta charset=\"utf-8\">\n";
    out += "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "  <title>" + title + "</title>\n";
    out += "  <style>\n" + css + "  </style>\n</head>\n<body>\n";
    out += "  <main class=\"report\">\n    <header>\n      <div class=\"brand\">\n";
    out += "        " + renderLogo(report) + "\n";
    out += "        <div>\n          <h1>" + title + "</h1>\n";
    out += "          " +
           (p.description.empty() ? std::string()
                                  : "<p class=\"description\">" + escape(p.description) + "</p>") +
           "\n";
    out += "        </div>\n      </div>\n";
    // The conversion text is escaped before it goes into summaryText, because the line that comes
    // back is put into the page as markup.
    out += "      <div class=\"summary-line\">" + summaryText(report, escape(report.colorConversion)) +
           "</div>\n";
    out += "      " + renderProductionMeta(p) + "\n";
    out += "    </header>\n";
    out += "    <div class=\"source-path\">" + escape(report.sourcePath) + "</div>\n";
    out += "    " + joinSlots(sections, "\n") + "\n";
    out += "    " + renderErrors(report.errors) + "\n";
    out += "  </main>\n</body>\n</html>";
    // File names and tool texts are bytes; the page is always valid UTF-8.
    return decodeUtf8Replacing(out);
}

} // namespace kb
