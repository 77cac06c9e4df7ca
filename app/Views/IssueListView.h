// The Issues section's detail: the session's scan errors, the clips with notes and the excluded
// proxies, in sections, or "No Errors or Notes" when there is none of them. A clip note opens its
// clip in the inspector and leaves the list on screen. Any row's texts can be copied.
#pragma once

#include <QWidget>

class QListView;
class QStackedWidget;

namespace kb {

class ContentUnavailable;
class IssueListModel;
class RefreshCoalescer;
class ScanStore;

class IssueListView : public QWidget {
    Q_OBJECT
public:
    explicit IssueListView(ScanStore& store, QWidget* parent = nullptr);

    IssueListModel* model() const { return model_; }
    QListView* list() const { return list_; }
    bool isShowingPlaceholder() const;
    void refreshNow();

private:
    void refresh();
    void copySelection();

    ScanStore& store_;
    IssueListModel* model_;
    QListView* list_;
    ContentUnavailable* placeholder_;
    QStackedWidget* faces_;
    RefreshCoalescer* refresh_;
};

} // namespace kb
