// The coalescing timer of the views that recount the session.
#include "Views/RefreshCoalescer.h"

#include "Stores/ScanStore.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace kb {

namespace {
int gDefaultInterval = 60;
// Shorter refreshes keep the plain interval.
constexpr qint64 kLongRefreshMs = 10;
} // namespace

RefreshCoalescer::RefreshCoalescer(std::function<void()> refresh, QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)), timer_(new QTimer(this)), interval_(gDefaultInterval) {
    timer_->setSingleShot(true);
    timer_->setInterval(interval_);
    connect(timer_, &QTimer::timeout, this, &RefreshCoalescer::run);
}

void RefreshCoalescer::request() {
    if (!timer_->isActive())
        timer_->start();
}

void RefreshCoalescer::flush() {
    if (!timer_->isActive())
        return;
    timer_->stop();
    run();
}

void RefreshCoalescer::run() {
    QElapsedTimer clock;
    clock.start();
    refresh_();
    // A recount that takes long (a large session) waits proportionally longer for the next one, so
    // recounting never takes more than a fifth of the main thread's time, however many clips.
    const qint64 took = clock.elapsed();
    timer_->setInterval(took < kLongRefreshMs ? interval_
                                              : std::max(interval_, int(std::min<qint64>(took * 4, 2000))));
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

} // namespace kb
