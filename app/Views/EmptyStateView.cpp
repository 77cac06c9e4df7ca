// The empty state of the scan workspace.
#include "Views/EmptyStateView.h"

#include "Views/EmptyStateCapability.h"
#include "Views/EmptyStateDropCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kb {

// Stacks the drop card above a row of three capability tiles and centres both in the free space.
// The store and settings are only passed on to the card; the view connects no signals and its
// tiles don't change after construction. Its widgets are children of the view or of the tile row,
// so Qt deletes them with it.
EmptyStateView::EmptyStateView(ScanStore& store, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), card_(new EmptyStateDropCard(store, settings, this)) {
    setObjectName(QStringLiteral("emptyState"));
    auto* tiles = new QWidget(this);
    tiles->setObjectName(QStringLiteral("capabilities"));
    tiles->setMaximumWidth(760);
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(22);
    // Fixed texts, not derived from what the scan really handles.
    row->addWidget(new EmptyStateCapability(QStringLiteral("film.stack"), QStringLiteral("Camera media"),
                                            QStringLiteral("MOV, MXF, BRAW, R3D, ZORVRAW, CRM"), tiles),
                   1);
    row->addWidget(new EmptyStateCapability(QStringLiteral("waveform.path.ecg"),
                                            QStringLiteral("Deep metadata"),
                                            QStringLiteral("FFmpeg, ffprobe, MediaInfo, ExifTool"), tiles),
                   1);
    row->addWidget(new EmptyStateCapability(QStringLiteral("doc.text.magnifyingglass"),
                                            QStringLiteral("Sidecars"), QStringLiteral("ALE/XML/RMD context"),
                                            tiles),
                   1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(22);
    // Each takes the width up to its maximum, centred: the stretches beside it share the rest.
    const auto centred = [column](QWidget* widget) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(widget, 100);
        row->addStretch(1);
        column->addLayout(row);
    };
    // Equal stretches above and below keep the pair centred vertically.
    column->addStretch();
    centred(card_);
    centred(tiles);
    column->addStretch();
}

} // namespace kb
