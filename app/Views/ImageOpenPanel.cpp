// Image file chooser.
#include "Views/ImageOpenPanel.h"

#include "Views/FileDialogOpenPanel.h"
#include "Views/ViewText.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStringList>

namespace kb {

std::optional<QString> FileDialogImageOpenPanel::chooseImage() {
    // PNG, JPEG and TIFF first, then every other format the image readers know.
    QStringList patterns{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                         QStringLiteral("*.tif"), QStringLiteral("*.tiff")};
    // The reader lists bare format names, so each is turned into a lower-case pattern. The check
    // keeps "png" or "jpg" from appearing twice beside the fixed patterns.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern))
            patterns.append(pattern);
    }
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowTitle(windowTitleFor(QStringLiteral("Choose Report Logo")));
    dialog.setNameFilters({QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')))});
    dialog.setDirectory(FileDialogOpenPanel::startFolder());
    // `exec` blocks until the dialog closes. The empty check protects the `constFirst` calls
    // below, which need at least one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Reached only after an accepted choice, so cancelling does not change what is remembered.
    FileDialogOpenPanel::rememberChoice(dialog.selectedFiles().constFirst());
    return dialog.selectedFiles().constFirst();
}

} // namespace kb
