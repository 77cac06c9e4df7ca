// Folder-listing sidecar discovery and the parser chain slate, Sony, package XML.
#include "Services/Sidecars/DefaultSidecarMetadataProvider.h"

#include "Services/Sidecars/IMFAndDCPXMLParser.h"
#include "Services/Sidecars/KinefinitySlateParser.h"
#include "Services/Sidecars/SidecarMatch.h"
#include "Services/Sidecars/SonyNonRealTimeMetaParser.h"

#include <QString>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kb {

namespace fs = std::filesystem;

namespace {

// At most the cap, from a regular file only: a FIFO or device named like a sidecar must not block
// or stream forever. Nothing when the file is bigger than the cap.
std::optional<QByteArray> readCapped(const fs::path& file) {
    // O_NONBLOCK makes opening a FIFO without a writer return at once, so the regular-file test
    // below is reached and can refuse it. O_NOCTTY keeps a terminal device from becoming the
    // controlling terminal.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> result;
    // The type and size come from the open descriptor, so they describe the file that is read even
    // if the path is replaced meanwhile. A file of exactly the cap passes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        std::uintmax_t(st.st_size) <= DefaultSidecarMetadataProvider::kMaxReadBytes) {
        QByteArray bytes;
        char buffer[65536];
        bool ok = true;
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A read error discards what was read so far: the caller gets the whole file or
            // nothing, not a truncated one.
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            bytes.append(buffer, n);
            if (std::uintmax_t(bytes.size()) > DefaultSidecarMetadataProvider::kMaxReadBytes) {
                ok = false; // grew while we read it
                break;
            }
        }
        if (ok)
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

std::optional<std::string> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoder is lazy: the conversion to QString runs it, so hasError() means something only
    // afterwards. The decoded text serves as a check and the original bytes are returned, a byte
    // order mark included.
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return bytes.toStdString();
}

} // namespace

bool DefaultSidecarMetadataProvider::isSupportedExtension(const std::string& lowerExtension) {
    return sidecarmatch::isSupportedExtension(lowerExtension);
}

std::vector<fs::path> DefaultSidecarMetadataProvider::discoverSidecars(const fs::path& clip) const {
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(clip.parent_path().empty() ? fs::path(".") : clip.parent_path(), ec);
    if (ec)
        return {};
    // A listing error part way ends the loop and keeps the sidecars found so far, while a folder
    // that cannot be opened gives none.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        // Rebuilt on the clip's own parent path: for a bare "A001.mov" the listing of "." yields
        // "./A001.xml", but the result is "A001.xml", spelled like the clip.
        const fs::path entry = clip.parent_path() / it->path().filename();
        // The listing holds all sorts of files, so the extension gate is on; without it
        // "A001_b.mov" would count as a sidecar of "A001.mov" by its name.
        if (sidecarmatch::isSidecar(entry, clip, true))
            found.push_back(entry);
    }
    sidecarmatch::sortInSidecarOrder(found);
    return found;
}

SidecarMetadata DefaultSidecarMetadataProvider::parseSidecar(const fs::path& file) const {
    SidecarMetadata record;
    record.url = file;
    std::string ext = file.filename().extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    record.type = QString::fromStdString(ext).toUpper().toStdString();
    const std::string lowerExt = sidecarmatch::lowerExtension(file);

    const auto bytes = readCapped(file);
    // Bytes that are not valid UTF-8 leave rawText empty, yet the XML parsers below still get
    // them.
    if (bytes)
        record.rawText = utf8Text(*bytes);

    // A recognised slate ends the chain. Other readable files go to the Sony parser whatever their
    // extension, and an .xml from which it gets no candidates goes on to the package parser. An
    // unreadable or oversized file still gives a record, with its url and type but no text.
    if (lowerExt == "txt" && record.rawText && KinefinitySlateParser::canParse(*record.rawText)) {
        record.candidates = KinefinitySlateParser::candidates(*record.rawText);
    } else if (bytes) {
        record.candidates = SonyNonRealTimeMetaParser::candidates(*bytes);
        if (record.candidates.empty() && lowerExt == "xml")
            record.candidates = IMFAndDCPXMLParser::candidates(*bytes);
    }
    return record;
}

} // namespace kb
