// The empty state's card, the window's only drop target: it highlights while a drag carrying a
// local file address is over it, and hands the first such address of a drop to the scan store,
// which decides whether it is a folder to scan.
#pragma once

#include <QWidget>

class QLabel;
class QMimeData;
class QVariantAnimation;

namespace kb {

class ScanStore;
class SettingsStore;

class EmptyStateDropCard : public QWidget {
    Q_OBJECT
public:
    EmptyStateDropCard(ScanStore& store, SettingsStore& settings, QWidget* parent = nullptr);

    bool isDropTargeted() const { return targeted_; }
    // Takes the first local file address of the drop and answers true, or false when there is none.
    // The store gets the address on a later turn of the event loop, as a platform drop delivers it.
    bool handleDrop(const QMimeData* data);
    // The first local file address in the data, in the order the drop gives them.
    static std::optional<QString> droppedFilePath(const QMimeData* data);

    QString title() const;
    QString symbolName() const;
    double scale() const { return scale_; }
    QColor borderColor() const;
    double borderWidth() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setTargeted(bool targeted);
    void refresh();

    ScanStore& store_;
    SettingsStore& settings_;
    bool targeted_ = false;
    double highlight_ = 0.0; // 0 plain ... 1 highlighted, animated
    double scale_ = 1.0;
    QLabel* icon_;
    QLabel* title_;
    QVariantAnimation* spring_;
};

} // namespace kb
