// The report logo's well: a square button showing the logo image, or a "plus" when none is set.
#pragma once

#include <QAbstractButton>
#include <QImage>

#include <optional>

namespace kb {

class LogoWell : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 76;
    static constexpr int imageSide = 64;

    explicit LogoWell(QWidget* parent = nullptr);

    // None shows the "plus"; a path whose file cannot be read shows an empty well.
    void setLogoPath(const std::optional<QString>& path);
    bool showsPlaceholder() const { return !path_; }
    const QImage& image() const { return image_; }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> path_;
    QImage image_;
};

} // namespace kb
