// A titled panel of the sidebar: an upper-cased caption header (none without a title) above a
// column of content.
#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kb {

class SidebarSection : public QWidget {
    Q_OBJECT
public:
    explicit SidebarSection(const std::optional<QString>& title, QWidget* parent = nullptr);

    // Where the panel's rows go, 7 apart.
    QVBoxLayout* content() const { return content_; }

private:
    QLabel* header_ = nullptr;
    QVBoxLayout* content_;
};

} // namespace kb
