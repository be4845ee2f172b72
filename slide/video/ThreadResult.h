// A value that a thread of its own may be filling in: the only way to the
// value joins that thread first, so the owner cannot touch it while the
// thread does, and no caller has to remember to wait. Owned and used by one
// thread at a time; the destructor joins.
#ifndef QM_VIDEO_THREADRESULT_H
#define QM_VIDEO_THREADRESULT_H

#include <thread>
#include <utility>

namespace qm {

template <typename T>
class ThreadResult {
public:
    ThreadResult() = default;
    ~ThreadResult() { Join(); }
    ThreadResult(const ThreadResult&) = delete;
    ThreadResult& operator=(const ThreadResult&) = delete;

    // The value, once the thread filling it (if any) has finished.
    T& Get() noexcept
    {
        Join();
        return value_;
    }

    // Whether a thread was started that nothing has waited for yet.
    bool Filling() const noexcept { return thread_.joinable(); }

    // Runs fill(value) on a thread of its own, after the one before has
    // finished; false when no thread can be started, and then nothing ran.
    template <typename Fill>
    bool StartFilling(Fill fill) noexcept
    {
        Join();
        try {
            thread_ = std::thread([this, fill = std::move(fill)]() mutable { fill(value_); });
        } catch (...) {
            return false;
        }
        return true;
    }

private:
    void Join() noexcept
    {
        if (thread_.joinable())
            thread_.join();
    }

    std::thread thread_;
    T value_{};
};

} // namespace qm

#endif // QM_VIDEO_THREADRESULT_H
