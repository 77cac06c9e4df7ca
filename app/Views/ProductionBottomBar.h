// The strip along the bottom of the scan workspace after a completed scan: "Report Details", the
// compact production form and the export controls, in the widest of three arrangements that fits
// the bar's width (one row; form row over right-aligned controls; everything stacked with the
// format switches on two lines).
#pragma once

#include <QWidget>

class QFrame;
class QLabel;

namespace kb {

class CompactProductionFormView;
class ExportControls;
class ScanStore;
class SettingsStore;
class WindowState;

class ProductionBottomBar : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement { wide, stacked, narrow };

    ProductionBottomBar(ScanStore& store, SettingsStore& settings, WindowState& window,
                        QWidget* parent = nullptr);

    Arrangement arrangement() const { return arrangement_; }
    // The first arrangement whose ideal width fits `width`; narrow when none does.
    Arrangement arrangementFor(int width) const;
    CompactProductionFormView* form() const { return form_; }
    ExportControls* exportControls() const { return controls_; }

    // Any width is accepted: a narrower bar takes a narrower arrangement.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange(Arrangement arrangement);

    QLabel* title_;
    CompactProductionFormView* form_;
    QFrame* divider_;
    ExportControls* controls_;
    Arrangement arrangement_ = Arrangement::narrow;
};

} // namespace kb
