// A modal chooser for one image file, behind an interface tests can script.
#pragma once

#include <QString>

#include <optional>

namespace kb {

class ImageOpenPanel {
public:
    virtual ~ImageOpenPanel() = default;
    // One existing image file (PNG, JPEG, TIFF or another image type); none when cancelled.
    virtual std::optional<QString> chooseImage() = 0;
};

// A QFileDialog for existing files only; needs a QApplication.
class FileDialogImageOpenPanel : public ImageOpenPanel {
public:
    std::optional<QString> chooseImage() override;
};

} // namespace kb
