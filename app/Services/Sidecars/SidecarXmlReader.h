// The one way sidecar XML is read: names as written, no document type, bounded depth.
#pragma once

#include <QByteArray>
#include <QXmlStreamReader>

namespace kb::sidecarxml {

// Deeper nesting than this is refused; no real sidecar comes near it.
inline constexpr int kMaxDepth = 256;

// Feeds start, character and end events to `handler` and tells whether the whole document was
// well-formed. A document type declaration is refused outright, so no entity declared in it can be
// expanded or fetched. Names are qualified names as written (no namespace processing), and CDATA
// text is passed with its flag so a handler can leave it out.
//
// Handler: onStart(QStringView name, const QXmlStreamAttributes&), onText(QStringView, bool cdata),
// onEnd(QStringView name).
template <class Handler> bool read(const QByteArray& bytes, Handler& handler) {
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxDepth)
                return false;
            handler.onStart(reader.qualifiedName(), reader.attributes());
            break;
        case QXmlStreamReader::Characters:
            handler.onText(reader.text(), reader.isCDATA());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            handler.onEnd(reader.qualifiedName());
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

} // namespace kb::sidecarxml
