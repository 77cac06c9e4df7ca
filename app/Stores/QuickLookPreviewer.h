// The quick preview of the selected clips: the list of items the preview panel shows and answers
// its questions about them. The panel itself is behind an interface; without one nothing is shown.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

namespace kb {

class QuickLookPreviewer;

// The application's one preview panel.
class QuickLookPanel {
public:
    virtual ~QuickLookPanel() = default;
    virtual void setDataSource(QuickLookPreviewer* source) = 0;
    virtual void setCurrentPreviewItemIndex(int index) = 0;
    virtual void reloadData() = 0;
    // Shows the panel in front and gives it the keyboard.
    virtual void makeKeyAndOrderFront() = 0;
};

class QuickLookPreviewer {
public:
    // Answers the shared panel, or null when there is none.
    using PanelProvider = std::function<QuickLookPanel*()>;

    explicit QuickLookPreviewer(PanelProvider sharedPanel = {}) : sharedPanel_(std::move(sharedPanel)) {}

    // Replaces the items and shows the panel from the first one.
    void preview(const std::vector<std::filesystem::path>& urls);

    int numberOfPreviewItems() const { return int(previewItems_.size()); }
    // The panel asks only for indices below numberOfPreviewItems().
    const std::filesystem::path& previewItem(int index) const { return previewItems_.at(std::size_t(index)); }
    const std::vector<std::filesystem::path>& previewItems() const { return previewItems_; }

private:
    PanelProvider sharedPanel_;
    std::vector<std::filesystem::path> previewItems_;
};

} // namespace kb
