// IMF and DCP package XML: an element-stack collector and four candidates.
#include "Services/Sidecars/IMFAndDCPXMLParser.h"

#include "Services/Sidecars/SidecarCandidate.h"
#include "Services/Sidecars/SidecarXmlReader.h"
#include "Support/Formatters.h"

#include <QString>
#include <QStringList>

#include <cmath>

namespace kb::IMFAndDCPXMLParser {

namespace {

using T = MetadataSemanticType;
using C = MetadataConfidence;

// Receives the reader's events for one document. A start tag pushes its name, text gathers in the
// buffer, and the end tag files the trimmed text into a slot by element name and by the names
// still on the stack.
struct IMFAndDCPXMLCollector {
    QStringList elementStack;
    QString textBuffer;
    // Set by a playlist or packing list element, a content title or an edit rate. Id and
    // AnnotationText do not set it, as other XML may hold them too, so a document with just those
    // yields no candidates.
    bool isPackageXML = false;
    std::string kind = "PackageXML";
    std::optional<std::string> contentTitle;
    std::optional<std::string> annotationText;
    std::optional<std::string> compositionID;
    std::optional<std::string> packingListID;
    std::optional<std::string> editRate;
    std::optional<std::string> firstAssetID;

    // Looks at the ancestors only: the last stack entry is the element being closed. For
    // PackingList, AssetList, Asset, Id it tests the first three. Names are compared whole, so
    // AssetList alone does not count as "asset".
    bool isInside(QStringView name) const {
        for (qsizetype i = 0; i + 1 < elementStack.size(); ++i)
            if (elementStack[i].compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    void onStart(QStringView name, const QXmlStreamAttributes&) {
        elementStack.append(name.toString());
        // Text before a child element is dropped here and the child's own at its end tag, so a
        // parent is left with the text after its last child.
        textBuffer.clear();
        const QString lower = name.toString().toLower();
        // The kind has to be known before the document's first Id closes, because onEnd uses it to
        // choose that Id's slot.
        if (lower == u"compositionplaylist") {
            kind = "CPL";
            isPackageXML = true;
        } else if (lower == u"packinglist") {
            kind = "PKL";
            isPackageXML = true;
        }
    }

    void onText(QStringView text, bool cdata) {
        // CDATA is left out, so an element holding nothing else counts as empty.
        if (!cdata)
            textBuffer += text;
    }

    // The first value in document order wins, so a document's own Id is not replaced by the Ids of
    // elements nested after it.
    static void takeFirst(std::optional<std::string>& slot, const std::string& text) {
        if (!slot)
            slot = text;
    }

    void onEnd(QStringView name) {
        const std::string text = textBuffer.trimmed().toStdString();
        if (!text.empty()) {
            const QString lower = name.toString().toLower();
            // A DCP titles its playlist with ContentTitleText, an IMF playlist with ContentTitle.
            if (lower == u"contenttitletext" || lower == u"contenttitle") {
                takeFirst(contentTitle, text);
                isPackageXML = true;
            } else if (lower == u"annotationtext") {
                takeFirst(annotationText, text);
            } else if (lower == u"id") {
                // The asset test comes first: in a packing list the Ids inside Asset would
                // otherwise compete for the list's own slot. An Id in a document of neither kind
                // lands in compositionID.
                if (isInside(u"asset"))
                    takeFirst(firstAssetID, text);
                else if (kind == "PKL")
                    takeFirst(packingListID, text);
                else
                    takeFirst(compositionID, text);
            } else if (lower == u"editrate") {
                if (!editRate)
                    editRate = normalizedEditRate(text);
                isPackageXML = true;
            }
        }
        if (!elementStack.isEmpty())
            elementStack.removeLast();
        textBuffer.clear();
    }
};

std::optional<double> decimal(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok); // C locale whatever the process locale is
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

} // namespace

std::string normalizedEditRate(const std::string& editRate) {
    const QString text = QString::fromStdString(editRate);
    QStringList pieces;
    // Splitting at spaces and then at slashes gives the same two pieces for "30000/1001", "30000
    // 1001" and "30000 / 1001".
    for (const QString& a : text.split(u' ', Qt::SkipEmptyParts))
        pieces += a.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() == 2) {
        const auto a = decimal(pieces[0]);
        const auto b = decimal(pieces[1]);
        // 24000 / 1001 is 23.976..., which cleanNumber shortens to "23.98". A single number such
        // as "25", a zero divisor or a piece that is not a number falls through and returns the
        // text unchanged.
        if (a && b && *b != 0.0)
            return ReportFormatters::cleanNumber(*a / *b);
    }
    return editRate;
}

std::vector<MetadataCandidate> candidates(const QByteArray& bytes) {
    IMFAndDCPXMLCollector c;
    // A failed read discards the slots already filled, so broken XML gives no partial result.
    if (!sidecarxml::read(bytes, c) || !c.isPackageXML)
        return {};
    std::vector<MetadataCandidate> out;
    auto add = [&](T type, const char* suffix, const std::optional<std::string>& text, C confidence) {
        if (text && !text->empty())
            out.push_back(sidecarcandidate::make(type, c.kind + suffix, *text, confidence));
    };
    // The annotation stands in for a missing title, and the packing list's Id below for a missing
    // composition Id. The raw key does not show the substitution: a packing list's annotation is
    // reported as "PKL.ContentTitle".
    add(T::clipName, ".ContentTitle", c.contentTitle ? c.contentTitle : c.annotationText, C::medium);
    add(T::reel, ".ID", c.compositionID ? c.compositionID : c.packingListID, C::medium);
    add(T::formatFPS, ".EditRate", c.editRate, C::medium);
    add(T::umid, ".AssetID", c.firstAssetID, C::low);
    return out;
}

} // namespace kb::IMFAndDCPXMLParser
