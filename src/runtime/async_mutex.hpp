#pragma once
// AsyncMutex: a first-come-first-served lock for coroutines. Waiting never blocks a thread.
//
//   auto guard = co_await mutex.lock();   // held until `guard` is destroyed
//
// The guard may be held across `co_await` and moved to another scope; destroying it (also by
// the unwinding of a cancelled coroutine) passes the lock straight to the oldest waiter.
// A waiter that is cancelled before the lock reaches it leaves the queue and never holds the
// lock: its `lock()` throws boost::system::system_error(operation_aborted), as Asio operations
// do under use_awaitable, so the cancelled coroutine cannot run its critical section unguarded.
// If the lock was handed over just before the cancellation arrived, the waiter receives it
// normally and releases it with its guard (also when its coroutine is destroyed unresumed).

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "runtime/waiter.hpp"

namespace qf::runtime {

class AsyncMutexGuard;

namespace detail {

struct MutexState {
    std::mutex mutex;
    bool locked = false;
    std::deque<std::shared_ptr<Waiter<boost::system::error_code, AsyncMutexGuard>>> waiters;

    static void unlock(std::shared_ptr<MutexState> state);
};

}  // namespace detail

// Owns an AsyncMutex until destroyed or `unlock()`ed; empty after a move.
class AsyncMutexGuard {
public:
    AsyncMutexGuard() = default;
    AsyncMutexGuard(AsyncMutexGuard&& other) noexcept : state_(std::move(other.state_)) {}
    AsyncMutexGuard& operator=(AsyncMutexGuard&& other) noexcept {
        if (this != &other) {
            unlock();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    AsyncMutexGuard(const AsyncMutexGuard&) = delete;
    AsyncMutexGuard& operator=(const AsyncMutexGuard&) = delete;
    ~AsyncMutexGuard() { unlock(); }

    bool owns_lock() const noexcept { return state_ != nullptr; }
    explicit operator bool() const noexcept { return owns_lock(); }

    void unlock() {
        if (auto state = std::move(state_)) detail::MutexState::unlock(std::move(state));
    }

private:
    friend class AsyncMutex;
    friend struct detail::MutexState;
    explicit AsyncMutexGuard(std::shared_ptr<detail::MutexState> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::MutexState> state_;
};

inline void detail::MutexState::unlock(std::shared_ptr<MutexState> state) {
    std::lock_guard lock(state->mutex);
    if (state->waiters.empty()) {
        state->locked = false;
        return;
    }
    // Hand the lock over without ever marking it free, so no newcomer overtakes the queue. The
    // guard travels with the completion: if that is destroyed unrun, the lock moves on.
    auto next = std::move(state->waiters.front());
    state->waiters.pop_front();
    next->complete(boost::system::error_code{}, AsyncMutexGuard(state));
}

class AsyncMutex {
public:
    using Guard = AsyncMutexGuard;

    AsyncMutex() : state_(std::make_shared<detail::MutexState>()) {}
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Waits for the lock in arrival order.
    boost::asio::awaitable<Guard> lock() {
        auto state = state_;
        {
            std::lock_guard lock(state->mutex);
            if (!state->locked) {
                state->locked = true;
                co_return Guard(state);
            }
        }
        auto wait = wait_for_lock(state_);
        co_return co_await std::move(wait);
    }

    // The lock if it is free now, else an empty guard.
    Guard try_lock() {
        std::lock_guard lock(state_->mutex);
        if (state_->locked) return Guard();
        state_->locked = true;
        return Guard(state_);
    }

    bool is_locked() const {
        std::lock_guard lock(state_->mutex);
        return state_->locked;
    }

private:
    // The parked wait, built outside the coroutine: GCC 12 destroys a capturing lambda temporary
    // inside a co_await expression twice.
    static boost::asio::awaitable<Guard> wait_for_lock(std::shared_ptr<detail::MutexState> state) {
        return detail::async_wait<boost::system::error_code, Guard>(
            boost::asio::use_awaitable,
            [state](std::shared_ptr<detail::Waiter<boost::system::error_code, Guard>> waiter,
                    boost::asio::cancellation_slot slot) {
                std::lock_guard lock(state->mutex);
                if (!state->locked) {
                    state->locked = true;
                    return waiter->complete(boost::system::error_code{}, Guard(state));
                }
                state->waiters.push_back(waiter);
                detail::cancel_on(
                    slot, state, waiter, [](detail::MutexState & s) -> auto& { return s.waiters; },
                    boost::system::error_code(boost::asio::error::operation_aborted), Guard());
            });
    }

    std::shared_ptr<detail::MutexState> state_;
};

}  // namespace qf::runtime
