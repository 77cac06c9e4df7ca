// The update settings of the General pane: automatic checks, automatic downloads (disabled while
// checks are off), and the release feed's address with a line that says when an address is
// refused (only https or a local file is kept). Read from the updater once, when the view is made;
// written to it only when the user changes one. The feed controls sit on their own settings row.
#pragma once

#include <QWidget>

class QLineEdit;

namespace kb {

class ElidedLabel;
class ToggleSwitch;
class Updater;

class SoftwareUpdateSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SoftwareUpdateSettingsView(Updater& updater, QWidget* parent = nullptr);

    ToggleSwitch* checksSwitch() const { return checks_; }
    ToggleSwitch* downloadsSwitch() const { return downloads_; }
    // The feed address field and its message line, for a row of their own.
    QWidget* feedControls() const { return feed_; }
    QLineEdit* feedField() const { return feedField_; }
    ElidedLabel* feedMessage() const { return feedMessage_; }

private:
    ToggleSwitch* checks_;
    ToggleSwitch* downloads_;
    QWidget* feed_;
    QLineEdit* feedField_;
    ElidedLabel* feedMessage_;
};

} // namespace kb
