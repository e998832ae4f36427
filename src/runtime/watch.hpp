#pragma once
// Watch<T>: one current value broadcast to any number of receivers, with versions.
//
//   auto [publisher, present] = qf::runtime::make_watch(false);
//   publisher.send(true);                       // every send is a new version, equal or not
//   bool now = present.borrow_and_update();     // read and mark seen
//   if (!co_await present.changed()) { /* publisher gone */ }
//
// A receiver starts as having seen the value current when it was made (or copied). `changed()`
// completes with true as soon as a version newer than the receiver's seen version exists (and
// marks that version seen), with false once the publisher is gone and nothing newer is left
// unseen; a cancelled wait completes with false and marks nothing (a `||` branch that loses the
// race marks nothing either, when the coroutine runs on a strand, as with Channel). Receivers
// are copyable; a copy starts with the seen version of its source.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/waiter.hpp"

namespace qf::runtime {

template <class T>
class WatchSender;
template <class T>
class WatchReceiver;

namespace detail {

template <class T>
struct WatchState {
    // Completes with the version that woke it, or nullopt (publisher gone, or cancelled).
    using ChangeWaiter = Waiter<std::optional<std::uint64_t>>;

    explicit WatchState(T initial) : value(std::move(initial)) {}

    std::mutex mutex;
    T value;
    std::uint64_t version = 0;
    bool publisher_alive = true;
    std::size_t receivers = 0;
    std::deque<std::shared_ptr<ChangeWaiter>> waiters;
};

}  // namespace detail

// The publishing side; move-only. Destroying it ends every receiver's `changed()`.
template <class T>
class WatchSender {
public:
    WatchSender(WatchSender&&) noexcept = default;
    WatchSender& operator=(WatchSender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    WatchSender(const WatchSender&) = delete;
    WatchSender& operator=(const WatchSender&) = delete;
    ~WatchSender() { release(); }

    // Publishes a new version (also when `value` equals the current one) and wakes every waiting
    // receiver. Works without receivers too.
    void send(T value) {
        T old = replace(std::move(value));
        (void)old;  // destroyed outside the lock
    }

    // Like `send`, returning the previous value.
    T replace(T value) {
        std::lock_guard lock(state_->mutex);
        std::swap(state_->value, value);
        ++state_->version;
        for (auto& waiter : state_->waiters) waiter->complete(state_->version);
        state_->waiters.clear();
        return value;
    }

    T get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    // A new receiver that has seen the current version.
    WatchReceiver<T> subscribe() const { return WatchReceiver<T>(state_); }

    std::size_t receiver_count() const {
        std::lock_guard lock(state_->mutex);
        return state_->receivers;
    }

private:
    using State = detail::WatchState<T>;
    template <class U>
    friend std::pair<WatchSender<U>, WatchReceiver<U>> make_watch(U);

    explicit WatchSender(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void release() {
        if (!state_) return;
        auto state = std::move(state_);
        std::lock_guard lock(state->mutex);
        state->publisher_alive = false;
        for (auto& waiter : state->waiters) waiter->complete(std::nullopt);
        state->waiters.clear();
    }

    std::shared_ptr<State> state_;
};

// A receiving side. Copyable; each copy tracks its own seen version. A receiver must not be
// used by two coroutines at once (copy it instead).
template <class T>
class WatchReceiver {
public:
    WatchReceiver(const WatchReceiver& other) : state_(other.state_) {
        std::lock_guard lock(state_->mutex);
        seen_ = other.seen_;
        ++state_->receivers;
    }
    WatchReceiver(WatchReceiver&& other) noexcept
        : state_(std::move(other.state_)), seen_(other.seen_) {}
    WatchReceiver& operator=(WatchReceiver other) noexcept {
        std::swap(state_, other.state_);
        std::swap(seen_, other.seen_);
        return *this;
    }
    ~WatchReceiver() {
        if (!state_) return;
        auto state = std::move(state_);
        std::lock_guard lock(state->mutex);
        --state->receivers;
    }

    // A copy of the current value; does not mark it seen.
    T get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    // A copy of the current value, marking its version seen.
    T borrow_and_update() {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
        return state_->value;
    }

    // Whether a version newer than the seen one exists.
    bool has_changed() const {
        std::lock_guard lock(state_->mutex);
        return state_->version != seen_;
    }

    void mark_seen() {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
    }

    // Whether the publisher is gone.
    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return !state_->publisher_alive;
    }

    // Waits for a version newer than the seen one and marks it seen: true. False once the
    // publisher is gone with nothing newer left, or when the wait is cancelled.
    boost::asio::awaitable<bool> changed() {
        auto state = state_;
        {
            std::lock_guard lock(state->mutex);
            if (state->version != seen_) {
                seen_ = state->version;
                co_return true;
            }
            if (!state->publisher_alive) co_return false;
        }
        auto cancel_state = co_await boost::asio::this_coro::cancellation_state;
        if (detail::cancelled(cancel_state)) co_return false;
        auto wait = wait_for_change(state, seen_);
        auto woken = co_await std::move(wait);
        // A `||` branch that lost the race must not mark the change seen.
        if (!woken) co_return false;
        cancel_state = co_await boost::asio::this_coro::cancellation_state;
        if (detail::cancelled(cancel_state)) co_return false;
        std::lock_guard lock(state->mutex);
        seen_ = *woken;
        co_return true;
    }

private:
    using State = detail::WatchState<T>;
    friend class WatchSender<T>;

    // The parked wait, built outside the coroutine: GCC 12 destroys a capturing lambda temporary
    // inside a co_await expression twice.
    static boost::asio::awaitable<std::optional<std::uint64_t>> wait_for_change(
        std::shared_ptr<State> state, std::uint64_t seen) {
        return detail::async_wait<std::optional<std::uint64_t>>(
            boost::asio::use_awaitable,
            [state, seen](std::shared_ptr<typename State::ChangeWaiter> waiter,
                          boost::asio::cancellation_slot slot) {
                std::lock_guard lock(state->mutex);
                if (state->version != seen) return waiter->complete(state->version);
                if (!state->publisher_alive) return waiter->complete(std::nullopt);
                state->waiters.push_back(waiter);
                detail::cancel_on(
                    slot, state, waiter, [](State & s) -> auto& { return s.waiters; },
                    std::optional<std::uint64_t>());
            });
    }
    template <class U>
    friend std::pair<WatchSender<U>, WatchReceiver<U>> make_watch(U);

    explicit WatchReceiver(std::shared_ptr<State> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
        ++state_->receivers;
    }

    std::shared_ptr<State> state_;
    std::uint64_t seen_ = 0;  // guarded by the state's mutex
};

// A broadcast holding `initial`; the receiver has seen it.
template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(T initial) {
    auto state = std::make_shared<detail::WatchState<T>>(std::move(initial));
    return {WatchSender<T>(state), WatchReceiver<T>(state)};
}

}  // namespace qf::runtime
