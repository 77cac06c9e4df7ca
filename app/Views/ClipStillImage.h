// One still of a clip on screen: loaded in the background with the clip's colour treatment, shown
// in the clip's frame (display aspect, 16:9 when unknown) and stretched by its desqueeze factor.
#pragma once

// moc cannot parse the standard library's concepts, which the clip record's headers pull in.
#ifndef Q_MOC_RUN
#include "Models/ClipModels.h"
#endif

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

class QPainter;
class QVariantAnimation;

namespace kb {

// The frame a clip's stills are drawn in.
struct StillFrame {
    double aspectRatio = 16.0 / 9.0; // width / height of the frame
    double desqueezeFactor = 1.0;    // horizontal stretch of the picture

    // The clip's display aspect ratio (16:9 when it cannot be computed) and its desqueeze factor
    // (1 when none). A factor outside 0.1 to 10 is a damaged file's and is not drawn.
    static StillFrame of(const ClipMetadata& clip);
};

class ClipStillImage : public QWidget {
    Q_OBJECT
public:
    explicit ClipStillImage(QWidget* parent = nullptr);

    // A change of the load key reloads the still while the view is on screen.
    void setSource(const QString& path, const std::optional<std::string>& lutPath,
                   const ClipColorInfo& colorInfo);
    // Frame changes only redraw; a new desqueeze factor animates the stretch.
    void setFrame(StillFrame frame);
    void setCornerRadius(double radius);
    // Decode no larger than this; empty (the default): the file's own size.
    void setDecodeSize(QSize size) { decodeSize_ = size; }

    const QString& loadKey() const { return loadKey_; }
    const QImage& image() const { return image_; }
    StillFrame frame() const { return frame_; }
    double shownDesqueezeFactor() const { return shownDesqueeze_; }
    int loadCount() const { return loadCount_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Draws a still as this view does: the background, then the image fitted by its own proportions
    // and stretched about its centre, all inside the frame fitted into `bounds` and clipped to a
    // rounded rectangle.
    static void paintStill(QPainter& painter, const QRectF& bounds, const QImage& image, StillFrame frame,
                           double cornerRadius, const QColor& background);
    // The frame of `aspectRatio` fitted into `bounds`, centred.
    static QRectF fittedFrame(const QRectF& bounds, double aspectRatio);

signals:
    // A load finished; the image is set (null when the still could not be read).
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoad();

    QString path_;
    std::optional<std::string> lutPath_;
    ClipColorInfo colorInfo_;
    QString loadKey_;
    QSize decodeSize_;
    StillFrame frame_;
    double shownDesqueeze_ = 1.0;
    double cornerRadius_ = 0.0;
    QImage image_;
    // Only the newest load's answer is taken; a load for an older key or an earlier appearance is
    // dropped when it arrives.
    quint64 generation_ = 0;
    int loadCount_ = 0;
    QVariantAnimation* stretch_ = nullptr;
};

} // namespace kb
