// One tile of the empty state's row of what a scan reads: an accent symbol in a 20-point column,
// then a title over a detail of at most two lines. Fixed texts.
#pragma once

#include <QWidget>

namespace kb {

class EmptyStateCapability : public QWidget {
    Q_OBJECT
public:
    EmptyStateCapability(const QString& systemImage, const QString& title, const QString& detail,
                         QWidget* parent = nullptr);

    const QString& systemImage() const { return systemImage_; }
    const QString& title() const { return title_; }
    const QString& detail() const { return detail_; }

private:
    QString systemImage_, title_, detail_;
};

} // namespace kb
