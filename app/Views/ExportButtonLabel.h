// The label of the export buttons: a symbol, or a small spinner while its export runs, then the
// title on one line; semibold while loading.
#pragma once

#include <QWidget>

class QLabel;

namespace kb {

class Spinner;

class ExportButtonLabel : public QWidget {
    Q_OBJECT
public:
    ExportButtonLabel(const QString& title, const QString& systemImage, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    QString systemImage() const { return systemImage_; }
    // The colour of the symbol and the title (white on a prominent button).
    void setTint(const QColor& tint);

private:
    void refresh();

    QString systemImage_;
    bool loading_ = false;
    QColor tint_;
    QLabel* icon_;
    Spinner* spinner_;
    QLabel* title_;
};

} // namespace kb
