// The top of the clip inspector: the selected still of the clip with a navigator through its
// stills (when it has two or more), then its file name and path. Keeps only the still index, which
// goes back to the first still whenever another clip is shown.
#pragma once

#include <QWidget>

// moc cannot parse the standard library's concepts, which the clip record's headers pull in.
#ifndef Q_MOC_RUN
#include "Models/ClipModels.h"
#endif

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QToolButton;

namespace kb {

class ClipStillImage;
class ElidedLabel;

class ClipInspectorHero : public QWidget {
    Q_OBJECT
public:
    explicit ClipInspectorHero(QWidget* parent = nullptr);

    void setClip(const ClipMetadata& clip);

    // The clip's stills: its still list, else its one thumbnail, else none.
    static std::vector<std::string> stillPaths(const ClipMetadata& clip);
    // The still at the index, the last one when the index lies beyond the list; none without stills.
    static std::optional<std::string> selectedStillPath(const std::vector<std::string>& paths, int index);

    int selectedStillIndex() const { return index_; }
    void showPreviousStill();
    void showNextStill();

    ClipStillImage* stillImage() const { return still_; }
    QWidget* navigator() const { return navigator_; }
    QString counterText() const;
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeNavigator();

    ClipMetadata clip_;
    bool hasClip_ = false;
    int index_ = 0;
    ClipStillImage* still_;
    QWidget* navigator_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* counter_;
    ElidedLabel* fileName_;
    ElidedLabel* path_;
};

} // namespace kb
