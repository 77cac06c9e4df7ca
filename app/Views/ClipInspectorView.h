// The detail pane of the scan workspace: the inspected clip's hero, then its metadata in titled
// sections of label and value rows, each row shown while its display field is visible for the
// detail sidebar. Rebuilt only when the inspected clip's record or the field visibility changes.
#pragma once

#include <QWidget>

// moc cannot parse the standard library's concepts, which the clip record's headers pull in.
#ifndef Q_MOC_RUN
#include "Models/ClipModels.h"
#include "Models/MetadataDisplaySettings.h"
#endif

#include <optional>

class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kb {

class ClipInspectorHero;
class InspectorSection;
class ScanStore;
class SettingsStore;

class ClipInspectorView : public QWidget {
    Q_OBJECT
public:
    ClipInspectorView(ScanStore& store, SettingsStore& settings, QWidget* parent = nullptr);

    // The sections shown now, in order; empty while no clip is inspected.
    QList<InspectorSection*> sections() const;
    ClipInspectorHero* hero() const { return hero_; }
    QToolButton* hideButton() const { return hide_; }
    bool showsNoClipSelected() const;
    // How often the sections were built; tests use it to see that unrelated changes cost nothing.
    int buildCount() const { return builds_; }

private:
    void refresh();
    void refreshWith(const MetadataVisibilitySettings& visibility);
    void build(const ClipMetadata& clip, const MetadataVisibilitySettings& visibility);

    ScanStore& store_;
    SettingsStore& settings_;
    QToolButton* hide_;
    QStackedWidget* pages_;
    QWidget* noClip_;
    QScrollArea* scroll_;
    ClipInspectorHero* hero_;
    QVBoxLayout* sectionColumn_;
    QList<InspectorSection*> sections_;
    std::optional<ClipMetadata> shown_;
    MetadataVisibilitySettings shownVisibility_;
    int builds_ = 0;
};

} // namespace kb
