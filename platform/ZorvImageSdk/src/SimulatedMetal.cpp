// The simulated GPU's Metal-like objects: host memory buffers, and a worker thread per command queue
// that runs committed command buffers in commit order.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SimulatedMetal.h"
#include "TestKnobs.h"

namespace ZorvImageSdk::detail {

namespace {

using namespace ZorvImageSdk::MTL;

template <class Base> class Counted : public Base {
public:
    Object* retain() override {
        references_.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    void release() override {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    uint64_t retainCount() const override { return references_.load(); }

private:
    std::atomic<uint64_t> references_{1};
};

// Owning reference for the objects' own links to each other.
template <class T> class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) : object_(adopted) {}
    static Ref retained(T* object) {
        if (object)
            object->retain();
        return Ref(object);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (object_)
            object_->release();
    }
    T* get() const { return object_; }

private:
    T* object_ = nullptr;
};

StorageMode storageOf(ResourceOptions options) {
    return static_cast<StorageMode>((options >> 4) & 0xF);
}

class SimBuffer final : public Counted<Buffer> {
public:
    SimBuffer(Device* device, void* memory, std::size_t length, ResourceOptions options, bool owned)
        : device_(Ref<Device>::retained(device)), memory_(memory), length_(length),
          storage_(storageOf(options)), owned_(owned) {}
    ~SimBuffer() override {
        if (owned_)
            std::free(memory_);
    }

    void* contents() override { return memory_; }
    std::size_t length() const override { return length_; }
    StorageMode storageMode() const override { return storage_; }
    void didModifyRange(Range range) override { modified_ += range.length; }
    uint64_t modifiedBytes() const override { return modified_.load(); }
    Device* device() const override { return device_.get(); }

private:
    Ref<Device> device_;
    void* memory_;
    const std::size_t length_;
    const StorageMode storage_;
    const bool owned_;
    std::atomic<uint64_t> modified_{0};
};

class SimEvent final : public Counted<Event> {
public:
    explicit SimEvent(Device* device) : device_(Ref<Device>::retained(device)) {}
    uint64_t signaledValue() const override { return value_.load(); }
    Device* device() const override { return device_.get(); }
    void signal(uint64_t value) { value_ = value; }

private:
    Ref<Device> device_;
    std::atomic<uint64_t> value_{0};
};

class SimCommandBuffer;

// The queue's worker thread and its FIFO of committed command buffers. Lives as long as the queue;
// the thread shares the FIFO, so the queue may even go away from inside work on its own thread.
class QueueWorker {
public:
    QueueWorker() : state_(std::make_shared<State>()) {
        thread_ = std::thread([state = state_] { run(*state); });
    }
    ~QueueWorker() {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->wake.notify_all();
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach(); // finishes the FIFO on its own, then ends
        else
            thread_.join();
    }
    void submit(SimCommandBuffer* buffer);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<SimCommandBuffer*> pending; // each holds one reference
        bool stopping = false;
    };
    static void run(State& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

class SimCommandBuffer final : public Counted<CommandBuffer> {
public:
    // Holds the queue until committed, so the worker (which the queue owns) is there to take it.
    SimCommandBuffer(CommandQueue* queue, QueueWorker* worker) : queue_(queue), worker_(worker) {
        queue_->retain();
        holdsQueue_ = true;
    }
    ~SimCommandBuffer() override {
        if (holdsQueue_)
            queue_->release();
    }

    CommandBufferStatus status() const override {
        std::lock_guard lock(mutex_);
        return status_;
    }
    void encodeWork(std::function<bool()> work) override {
        std::lock_guard lock(mutex_);
        if (status_ < CommandBufferStatus::Committed && work)
            work_.push_back(std::move(work));
    }
    void encodeSignalEvent(Event* event, uint64_t value) override {
        auto* simEvent = dynamic_cast<SimEvent*>(event);
        if (!simEvent)
            return;
        simEvent->retain();
        // The work item owns one reference to the event; a shared holder releases it once.
        auto holder = std::shared_ptr<SimEvent>(simEvent, [](SimEvent* e) { e->release(); });
        encodeWork([holder, value] {
            holder->signal(value);
            return true;
        });
    }
    void enqueue() override {
        std::lock_guard lock(mutex_);
        if (status_ == CommandBufferStatus::NotEnqueued)
            status_ = CommandBufferStatus::Enqueued;
    }
    void commit() override {
        {
            std::lock_guard lock(mutex_);
            if (status_ >= CommandBufferStatus::Committed)
                return;
            status_ = CommandBufferStatus::Committed;
            forcedFailure_ = commandBuffersFail();
        }
        retain(); // the worker's reference
        worker_->submit(this);
        // Not the worker's thread, so a last release may wait for the queue's work here.
        holdsQueue_ = false;
        queue_->release();
    }
    void waitUntilCompleted() override {
        std::unique_lock lock(mutex_);
        if (status_ < CommandBufferStatus::Committed)
            return;
        done_.wait(lock, [this] {
            return status_ == CommandBufferStatus::Completed || status_ == CommandBufferStatus::Error;
        });
    }
    CommandQueue* commandQueue() const override { return queue_; }

    // On the worker thread.
    void execute() {
        std::vector<std::function<bool()>> work;
        bool fail;
        {
            std::lock_guard lock(mutex_);
            status_ = CommandBufferStatus::Scheduled;
            work.swap(work_);
            fail = forcedFailure_;
        }
        for (auto& item : work) {
            if (fail)
                break;
            try {
                fail = !item();
            } catch (...) {
                fail = true;
            }
        }
        work.clear(); // what the work holds goes before waiters wake
        {
            std::lock_guard lock(mutex_);
            status_ = fail ? CommandBufferStatus::Error : CommandBufferStatus::Completed;
        }
        done_.notify_all();
    }

private:
    CommandQueue* const queue_;
    QueueWorker* const worker_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    CommandBufferStatus status_ = CommandBufferStatus::NotEnqueued;
    bool forcedFailure_ = false;
    bool holdsQueue_ = false;
    std::vector<std::function<bool()>> work_;
};

void QueueWorker::submit(SimCommandBuffer* buffer) {
    {
        std::lock_guard lock(state_->mutex);
        state_->pending.push_back(buffer);
    }
    state_->wake.notify_one();
}

void QueueWorker::run(State& state) {
    for (;;) {
        SimCommandBuffer* buffer = nullptr;
        {
            std::unique_lock lock(state.mutex);
            state.wake.wait(lock, [&state] { return state.stopping || !state.pending.empty(); });
            // Committed work still runs when the queue goes away.
            if (state.pending.empty())
                return;
            buffer = state.pending.front();
            state.pending.pop_front();
        }
        buffer->execute();
        buffer->release();
    }
}

// Command buffers hold their queue only until committed; releasing the queue waits for the
// committed work (unless the release happens in that work, on the queue's own thread).
class SimCommandQueue final : public Counted<CommandQueue> {
public:
    explicit SimCommandQueue(Device* device) : device_(Ref<Device>::retained(device)) {}
    CommandBuffer* commandBuffer() override { return new (std::nothrow) SimCommandBuffer(this, &worker_); }
    Device* device() const override { return device_.get(); }

private:
    Ref<Device> device_;
    QueueWorker worker_;
};

class SimDevice final : public Counted<Device> {
public:
    SimDevice(std::string name, bool unifiedMemory) : name_(std::move(name)), unified_(unifiedMemory) {}

    const char* name() const override { return name_.c_str(); }
    bool hasUnifiedMemory() const override { return unified_; }
    Buffer* newBuffer(std::size_t length, ResourceOptions options) override {
        void* memory = std::calloc(length ? length : 1, 1);
        if (!memory)
            return nullptr;
        auto* buffer = new (std::nothrow) SimBuffer(this, memory, length, options, true);
        if (!buffer)
            std::free(memory);
        return buffer;
    }
    Buffer* newBuffer(void* pointer, std::size_t length, ResourceOptions options) override {
        return new (std::nothrow) SimBuffer(this, pointer, length, options, false);
    }
    CommandQueue* newCommandQueue() override {
        try {
            return new SimCommandQueue(this);
        } catch (...) { // no thread or no memory
            return nullptr;
        }
    }
    Event* newEvent() override { return new (std::nothrow) SimEvent(this); }

private:
    const std::string name_;
    const bool unified_;
};

} // namespace

MTL::Device* newSimulatedMetalDevice(const char* name, bool unifiedMemory) {
    try {
        return new SimDevice(name ? name : "", unifiedMemory);
    } catch (...) {
        return nullptr;
    }
}

} // namespace ZorvImageSdk::detail
