// A clip in the sidebar's short clip list: a status symbol, the file name, and reel, duration and
// colour below it. Pressed as a whole.
#pragma once

#include "Views/PlainButton.h"

#ifndef Q_MOC_RUN
#include "Models/ClipModels.h"
#include "Support/Uuid.h"
#endif

class QLabel;

namespace kb {

class ElidedLabel;

class SidebarClipRow : public PlainButton {
    Q_OBJECT
public:
    explicit SidebarClipRow(QWidget* parent = nullptr);

    void setClip(const ClipMetadata& clip);
    const Uuid& clipID() const { return clipID_; }
    QString title() const;
    QString subtitle() const;

    // "<reel> - <duration> - <colour>".
    static QString subtitleOf(const ClipMetadata& clip);

private:
    Uuid clipID_;
    QLabel* icon_;
    ElidedLabel* title_;
    ElidedLabel* subtitle_;
};

} // namespace kb
