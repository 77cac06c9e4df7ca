// JPEG files placed into a PDF as they are: Qt's PDF engine only takes decoded pictures and encodes
// them again, so a still is drawn as a small stand-in picture and the device under the PDF writer
// swaps the stand-in's image object for the file's own JPEG bytes (a DCTDecode stream), moving the
// cross-reference offsets Qt writes at the end by the bytes it added.
#pragma once

#include "Services/Reports/PDFLayout.h"

#include <QByteArray>
#include <QIODevice>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kb {

namespace PDFJPEGPassthrough {

// The picture a PDF reader shows for the bytes as they are, when they are a whole 8-bit baseline or
// progressive Huffman-coded JPEG of grey or YCbCr/RGB samples ending in its end marker; nullopt
// for anything else (CMYK, 12-bit, arithmetic or lossless coding, cut-off files, other formats),
// which is then decoded and drawn as before.
std::optional<PDFJPEG> probe(QByteArray bytes);

// A new small picture each call (each has its own cache key, so Qt writes one image object for it).
QImage placeholder();

} // namespace PDFJPEGPassthrough

// A change to the document's last objects: the bytes [from, to) of the tail (counted from its first
// byte) replaced by `bytes`.
struct PDFTailEdit {
    qsizetype from = 0;
    qsizetype to = 0;
    QByteArray bytes;
};

// An object of the tail, by its number and where it begins in the tail.
struct PDFTailObject {
    qint64 number = 0;
    qsizetype offset = 0;
};

// The edits to make to a tail (up to its cross-reference table), in ascending order, none overlapping.
using PDFTailEditor = std::function<std::vector<PDFTailEdit>(const QByteArray& tail,
                                                             const std::vector<PDFTailObject>& objects)>;

// Passes the PDF writer's bytes on to `out`. Around the drawing of a placeholder the bytes are held
// and the placeholder's image object is rewritten with the JPEG; around the end of the document the
// bytes are held, the editor's changes made to them, and the cross-reference table and startxref
// moved to the true offsets.
// A structure other than Qt's makes place() or finish() return false: the document is then unusable.
class PDFPassthroughDevice : public QIODevice {
public:
    explicit PDFPassthroughDevice(QIODevice* out);

    bool isSequential() const override { return true; }

    // The next image object Qt writes (until place()) is the placeholder standing for `jpeg`.
    void expect(std::shared_ptr<const PDFJPEG> jpeg);
    // Writes what was held since expect(); Qt writes no object when it drew the same placeholder
    // before, and then nothing is replaced.
    bool place();
    // The document's last objects and its cross-reference table follow.
    void beginTail();
    bool finish(const PDFTailEditor& editor = {});

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    enum class Mode { through, image, tail };
    // Holds Qt's bytes from here on; release() hands them back and passes bytes through again.
    void hold(Mode mode);
    QByteArray release();
    bool put(const QByteArray& bytes);
    // The offset in the file of a byte Qt wrote at `offset`.
    qint64 moved(qint64 offset) const;

    QIODevice* out_;
    Mode mode_ = Mode::through;
    QByteArray held_;
    qint64 heldFrom_ = 0; // Qt's offset of held_'s first byte
    qint64 written_ = 0;  // Qt's offset after its last byte
    qint64 outOffset_ = 0;
    bool failed_ = false;
    std::shared_ptr<const PDFJPEG> jpeg_;
    // From each of Qt's offsets on, the number of bytes added before it (ascending).
    std::vector<std::pair<qint64, qint64>> shifts_;
};

} // namespace kb
