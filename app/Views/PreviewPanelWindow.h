// The quick preview panel of this platform: a window that shows a clip's first still, with the
// left and right arrow keys stepping through the previewed clips; the space bar, Escape and the
// standard close keys put it away. It opens over the window it was asked from, within its screen.
#pragma once

#include "Stores/QuickLookPreviewer.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

class QLabel;

namespace kb {

class PreviewPanelWindow : public QWidget, public QuickLookPanel {
public:
    // The stills made for a clip file, in still order.
    using StillsOf = std::function<std::vector<std::filesystem::path>(const std::filesystem::path& clip)>;

    explicit PreviewPanelWindow(StillsOf stillsOf, QWidget* parent = nullptr);

    void setDataSource(QuickLookPreviewer* source) override { source_ = source; }
    void setCurrentPreviewItemIndex(int index) override { index_ = index; }
    void reloadData() override;
    void makeKeyAndOrderFront() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    StillsOf stillsOf_;
    QuickLookPreviewer* source_ = nullptr;
    int index_ = 0;
    QLabel* image_;
    QLabel* caption_;
};

} // namespace kb
