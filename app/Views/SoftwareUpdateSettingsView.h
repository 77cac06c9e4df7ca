// The two update switches of the General settings: automatic checks, and automatic downloads
// (disabled while checks are off). Read from the updater once, when the view is made; written to
// it only when the user changes one.
#pragma once

#include <QWidget>

namespace kb {

class ToggleSwitch;
class Updater;

class SoftwareUpdateSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SoftwareUpdateSettingsView(Updater& updater, QWidget* parent = nullptr);

    ToggleSwitch* checksSwitch() const { return checks_; }
    ToggleSwitch* downloadsSwitch() const { return downloads_; }

private:
    ToggleSwitch* checks_;
    ToggleSwitch* downloads_;
};

} // namespace kb
