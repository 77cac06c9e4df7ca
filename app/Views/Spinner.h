// A small indeterminate circular progress indicator; it turns only while shown.
#pragma once

#include <QWidget>

class QTimer;

namespace kb {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter = 16, QWidget* parent = nullptr);

    bool isSpinning() const;
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    int step_ = 0;
    QTimer* timer_;
};

} // namespace kb
