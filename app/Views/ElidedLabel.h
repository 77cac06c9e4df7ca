// A label that keeps to a number of lines and cuts what does not fit at its end or in its
// middle, optionally selectable, always with a "Copy" action for its whole text.
#pragma once

#include <QLabel>

namespace kb {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The whole text; what is drawn may be shortened.
    void setText(const QString& text);
    QString text() const { return fullText_; }
    // What fits the current width, as drawn.
    QString displayedText() const { return QLabel::text(); }
    bool isElided() const { return displayedText() != fullText_; }

    void setElideMode(Qt::TextElideMode mode);
    // A path on one line that does not fit keeps its last component (a folder's name) and shortens
    // the folders above it in their middle ("/media/…/A001"); the label is never narrower than the
    // name needs, up to 24 average characters.
    void setElidesAsPath(bool path);
    // 1 or more; lines wrap at word boundaries, or anywhere in a word longer than a line.
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    void setSelectable(bool selectable);

    QSize sizeHint() const override;
    // Several lines take the height their text needs at a width (up to the line limit), so a
    // layout never gives them less and cuts them at the top and bottom.
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    int linesNeeded(const QString& text, int width) const;
    // The text on one line `width` wide, cut where it does not fit.
    QString fitted(int width) const;
    QString fittedPath(const QString& path, int width) const;
    // The text cut to fit the line limit at `width`, for a text that overflows it.
    QString shortened(int width) const;

    QString fullText_;
    Qt::TextElideMode mode_ = Qt::ElideRight;
    int maxLines_ = 1;
    bool path_ = false;
    int linesForWidth_ = 1; // the lines the text takes at the current width
};

} // namespace kb
