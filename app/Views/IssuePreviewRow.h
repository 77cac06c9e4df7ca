// A short issue line of the sidebar: a symbol, a title on one line and a detail of up to two.
#pragma once

#include <QWidget>

class QLabel;

namespace kb {

class ElidedLabel;

class IssuePreviewRow : public QWidget {
    Q_OBJECT
public:
    explicit IssuePreviewRow(const QString& symbolName, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& detail);
    QString title() const;
    QString detail() const;

private:
    ElidedLabel* title_;
    ElidedLabel* detail_;
};

} // namespace kb
