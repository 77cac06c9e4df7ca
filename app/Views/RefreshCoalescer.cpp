// The coalescing timer of the views that recount the session.
#include "Views/RefreshCoalescer.h"

#include "Stores/ScanStore.h"

#include <QTimer>

namespace kb {

namespace {
int gDefaultInterval = 60;
}

RefreshCoalescer::RefreshCoalescer(std::function<void()> refresh, QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setInterval(gDefaultInterval);
    connect(timer_, &QTimer::timeout, this, [this] { refresh_(); });
}

void RefreshCoalescer::request() {
    if (!timer_->isActive())
        timer_->start();
}

void RefreshCoalescer::flush() {
    if (!timer_->isActive())
        return;
    timer_->stop();
    refresh_();
}

bool RefreshCoalescer::isPending() const {
    return timer_->isActive();
}

void RefreshCoalescer::watch(const ScanStore& store) {
    const auto ask = [this] { request(); };
    for (auto signal :
         {&ScanStore::productionChanged, &ScanStore::sourceChanged, &ScanStore::errorsChanged,
          &ScanStore::progressTextChanged, &ScanStore::countersChanged, &ScanStore::scanStateChanged,
          &ScanStore::exportStateChanged, &ScanStore::selectionChanged, &ScanStore::inspectionChanged})
        connect(&store, signal, this, ask);
    const ClipTableModel* clips = store.clipModel();
    connect(clips, &QAbstractItemModel::modelReset, this, ask);
    connect(clips, &QAbstractItemModel::rowsInserted, this, ask);
    connect(clips, &QAbstractItemModel::rowsRemoved, this, ask);
    connect(clips, &QAbstractItemModel::dataChanged, this, ask);
}

void RefreshCoalescer::setDefaultInterval(int milliseconds) {
    gDefaultInterval = milliseconds;
}

int RefreshCoalescer::defaultInterval() {
    return gDefaultInterval;
}

} // namespace kb
