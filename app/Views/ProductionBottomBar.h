// The strip along the bottom of the scan workspace after a completed scan: "Report Details", the
// compact production form and the export controls, in the widest of three arrangements that fits
// the bar's width (one row; form row over right-aligned controls; everything stacked with the
// format switches on two lines, and the export buttons under them where they do not fit beside).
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

    // The narrowest arrangement's least width: a narrower bar would cut its fields or buttons.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange(Arrangement arrangement);
    // Whether the export controls fit `width` with the switches in a grid and the buttons beside them.
    bool fitsControlsInOneRow(int width) const;

    QLabel* title_;
    CompactProductionFormView* form_;
    QFrame* divider_;
    ExportControls* controls_;
    Arrangement arrangement_ = Arrangement::narrow;
};

} // namespace kb
