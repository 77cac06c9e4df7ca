// The Report tab: the report logo, the report header and the production credits.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QLineEdit;
class QToolButton;

namespace kb {

class ImageOpenPanel;
class LogoWell;
class SettingsSection;
class SettingsStore;

class ReportSettingsPane : public QWidget {
    Q_OBJECT

public:
    // `imagePanel` chooses the logo; `beep` signals a logo that could not be kept.
    ReportSettingsPane(SettingsStore& settings, std::shared_ptr<ImageOpenPanel> imagePanel,
                       std::function<void()> beep, QWidget* parent = nullptr);
    ~ReportSettingsPane() override;

    // Asks for an image and keeps a copy as the logo; beeps when the copy fails.
    void chooseLogo();

    LogoWell* logoWell() const { return well_; }
    QToolButton* clearLogoButton() const { return clear_; }
    // The text field of a store text ("reportName", "reportDescription", "project", "director",
    // "dop", "dit", "reportNotes"); null for any other name.
    QLineEdit* field(std::string_view name) const;

private:
    struct TextBinding {
        const char* name;
        const QString& (SettingsStore::*get)() const;
        void (SettingsStore::*set)(const QString&);
        void (SettingsStore::*changed)(const QString&);
    };
    void addTextRow(SettingsSection* section, const QString& label, const TextBinding& binding,
                    const QString& placeholder);
    // The store announces a change before it keeps the new value, so the value comes with it.
    void showLogo(const std::optional<QString>& path);

    SettingsStore& settings_;
    std::shared_ptr<ImageOpenPanel> imagePanel_;
    std::function<void()> beep_;
    LogoWell* well_;
    QToolButton* clear_;
    std::vector<std::pair<std::string_view, QLineEdit*>> fields_;
};

} // namespace kb
