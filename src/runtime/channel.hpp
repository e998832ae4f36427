#pragma once
// Channel<T>: a bounded queue between tasks, safe from any thread and any executor.
//
//   auto [tx, rx] = qf::runtime::make_channel<LcuStatus>(16);
//   if (auto sent = co_await tx.send(status); !sent) { /* sent.error().value is given back */ }
//   while (auto status = co_await rx.receive()) { ... }   // nullopt: every sender gone, drained
//
// Senders and receivers are counted handles. `send` waits while the queue is full and fails,
// giving the value back, once no receiver is left (the last `Receiver` destroyed, or `close()`).
// `receive` yields queued values first and ends only when every `Sender` is gone AND the queue is
// drained (or the receiving side closed it and it is drained).
//
// Cancellation (a cancellation slot, e.g. `co_await (rx.receive() || timer.async_wait(...))`)
// is exact: a waiter that is woken only has room or a value set aside for it; the woken
// coroutine itself moves the value, after checking that it was not cancelled meanwhile, and a
// cancelled one passes what was set aside to the next waiter. So:
//  - a cancelled `send` has not enqueued its value and gives it back (SendFailure::cancelled);
//  - a cancelled `receive` has taken nothing (it yields nullopt to the cancelled caller).
// This relies on Asio's rule that cancellation is emitted on the operation's executor: on a
// multi-threaded io_context, run a coroutine that uses `||` or cancellation on a strand
// (`qf::runtime::spawn` does that).
//
// Order: values are received in the order they were enqueued, so values from one sender arrive
// in the order that sender sent them; waiting senders get room first come, first served.

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/waiter.hpp"

namespace qf::runtime {

enum class SendFailure {
    closed,     // no receiver is left (or the receiving side closed the channel)
    full,       // try_send only: no room right now
    cancelled,  // the send was cancelled before its value was enqueued
};

// A failed send: why, and the value that was not enqueued.
template <class T>
struct SendError {
    SendFailure reason = SendFailure::closed;
    T value;
};

template <class T>
using SendResult = std::expected<void, SendError<T>>;

template <class T>
class Sender;
template <class T>
class Receiver;

namespace detail {

template <class T>
struct ChannelState;

// Room or a value set aside for one woken waiter. Destroyed unused (the waiter was cancelled, or
// its coroutine destroyed), it passes the reservation on.
template <class T>
class Reservation {
public:
    Reservation() = default;
    Reservation(std::shared_ptr<ChannelState<T>> state, bool room)
        : state_(std::move(state)), room_(room) {}
    Reservation(Reservation&& other) noexcept
        : state_(std::move(other.state_)), room_(other.room_) {}
    Reservation& operator=(Reservation&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
            room_ = other.room_;
        }
        return *this;
    }
    ~Reservation() { release(); }

    explicit operator bool() const noexcept { return state_ != nullptr; }
    // Call with the state's mutex held: the reservation is used.
    void consume_locked();

private:
    void release();
    std::shared_ptr<ChannelState<T>> state_;
    bool room_ = false;
};

template <class T>
struct ChannelState : std::enable_shared_from_this<ChannelState<T>> {
    using ParkedWaiter = Waiter<Wake, Reservation<T>>;
    using WaitList = std::deque<std::shared_ptr<ParkedWaiter>>;

    explicit ChannelState(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}

    bool closed_locked() const { return receivers == 0 || receiver_closed; }
    std::size_t free_room_locked() const { return capacity - items.size() - reserved_room; }
    std::size_t takeable_locked() const { return items.size() - reserved_items; }
    // Nothing will ever be received again.
    bool ended_locked() const { return items.empty() && (senders == 0 || receiver_closed); }
    // What a waiting sender / receiver wakes for (besides being granted room / a value).
    bool room_or_closed_locked() const { return closed_locked() || free_room_locked() > 0; }
    bool value_or_ended_locked() const { return takeable_locked() > 0 || ended_locked(); }

    // Parks a waiter on `list` unless `ready` already holds. Built outside the coroutine: GCC 12
    // destroys a capturing lambda temporary inside a co_await expression twice.
    static boost::asio::awaitable<std::tuple<Wake, Reservation<T>>> park(
        std::shared_ptr<ChannelState> state, WaitList ChannelState::*list,
        bool (ChannelState::*ready)() const) {
        return async_wait<Wake, Reservation<T>>(
            boost::asio::use_awaitable, [state, list, ready](std::shared_ptr<ParkedWaiter> waiter,
                                                             boost::asio::cancellation_slot slot) {
                std::lock_guard lock(state->mutex);
                if (((*state).*ready)()) return waiter->complete(Wake::recheck, Reservation<T>());
                ((*state).*list).push_back(waiter);
                cancel_on(
                    slot, state, waiter, [list](ChannelState & s) -> auto& { return s.*list; },
                    Wake::cancelled, Reservation<T>());
            });
    }

    // Sets free room aside for waiting senders, oldest first.
    void grant_senders_locked() {
        while (free_room_locked() > 0 && !send_waiters.empty()) {
            auto waiter = std::move(send_waiters.front());
            send_waiters.pop_front();
            ++reserved_room;
            waiter->complete(Wake::granted, Reservation<T>(this->shared_from_this(), true));
        }
    }

    // Sets unclaimed values aside for waiting receivers, oldest first.
    void grant_receivers_locked() {
        while (takeable_locked() > 0 && !receive_waiters.empty()) {
            auto waiter = std::move(receive_waiters.front());
            receive_waiters.pop_front();
            ++reserved_items;
            waiter->complete(Wake::granted, Reservation<T>(this->shared_from_this(), false));
        }
    }

    static void wake_all_locked(WaitList& list) {
        for (auto& waiter : list) waiter->complete(Wake::recheck, Reservation<T>());
        list.clear();
    }

    void push_locked(T&& value) {
        items.push_back(std::move(value));
        grant_receivers_locked();
    }

    T take_locked() {
        T value = std::move(items.front());
        items.pop_front();
        grant_senders_locked();
        if (ended_locked()) wake_all_locked(receive_waiters);
        return value;
    }

    // No receiver any more: senders fail; with `drop_items` the queue is emptied (the values are
    // returned to be destroyed outside the lock, as their destructors may touch this channel).
    std::deque<T> close_locked(bool drop_items) {
        receiver_closed = true;
        wake_all_locked(send_waiters);
        std::deque<T> dropped;
        if (drop_items) {
            dropped.swap(items);
            reserved_items = 0;
        }
        if (ended_locked()) wake_all_locked(receive_waiters);
        return dropped;
    }

    // The counts of senders and receivers (one per live Sender / Receiver copy).
    void add_sender() {
        std::lock_guard lock(mutex);
        ++senders;
    }
    void release_sender() {
        std::lock_guard lock(mutex);
        --senders;
        if (ended_locked()) wake_all_locked(receive_waiters);
    }
    void add_receiver() {
        std::lock_guard lock(mutex);
        ++receivers;
    }
    void release_receiver() {
        std::deque<T> dropped;  // destroyed after the lock is released
        std::lock_guard lock(mutex);
        if (--receivers > 0) return;
        dropped = close_locked(true);
    }

    void release_locked(bool room) {
        if (room) {
            --reserved_room;
            grant_senders_locked();
        } else {
            if (reserved_items > 0) --reserved_items;
            grant_receivers_locked();
        }
    }

    std::mutex mutex;
    const std::size_t capacity;
    std::deque<T> items;
    std::size_t reserved_room = 0;   // free slots set aside for woken senders
    std::size_t reserved_items = 0;  // queued values set aside for woken receivers
    std::size_t senders = 0;
    std::size_t receivers = 0;
    bool receiver_closed = false;
    WaitList send_waiters;
    WaitList receive_waiters;
};

template <class T>
void Reservation<T>::consume_locked() {
    auto state = std::move(state_);
    if (room_) {
        --state->reserved_room;
    } else if (state->reserved_items > 0) {
        --state->reserved_items;
    }
}

template <class T>
void Reservation<T>::release() {
    if (!state_) return;
    auto state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->release_locked(room_);
}

// One counted holder of a channel's state: construction and every copy add one to its side's
// count, destruction (or being assigned over) takes it away; a move carries the count along.
template <class T, void (ChannelState<T>::*add)(), void (ChannelState<T>::*release)()>
class Counted {
public:
    explicit Counted(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {
        ((*state_).*add)();
    }
    Counted(const Counted& other) : state_(other.state_) { ((*state_).*add)(); }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(Counted other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Counted() {
        if (auto state = std::move(state_)) ((*state).*release)();
    }

    ChannelState<T>* operator->() const noexcept { return state_.get(); }
    const std::shared_ptr<ChannelState<T>>& shared() const noexcept { return state_; }

private:
    std::shared_ptr<ChannelState<T>> state_;
};

}  // namespace detail

// The sending side. Copyable: every copy counts as one sender; the receivers see the end once
// the last copy is gone.
template <class T>
class Sender {
public:
    // Enqueues `value`, waiting while the queue is full. Fails with the value given back when no
    // receiver is left (SendFailure::closed) or when the send is cancelled
    // (SendFailure::cancelled).
    boost::asio::awaitable<SendResult<T>> send(T value) {
        auto state = state_.shared();
        detail::Reservation<T> room;
        for (;;) {
            {
                std::lock_guard lock(state->mutex);
                if (state->closed_locked())
                    co_return SendResult<T>(std::unexpect,
                                            SendError<T>{SendFailure::closed, std::move(value)});
                if (room) {
                    room.consume_locked();
                    state->push_locked(std::move(value));
                    co_return SendResult<T>{};
                }
                if (state->free_room_locked() > 0) {
                    state->push_locked(std::move(value));
                    co_return SendResult<T>{};
                }
            }
            auto cancel_state = co_await boost::asio::this_coro::cancellation_state;
            if (detail::cancelled(cancel_state)) break;
            auto wait = State::park(state, &State::send_waiters, &State::room_or_closed_locked);
            auto [wake, granted] = co_await std::move(wait);
            if (wake == detail::Wake::cancelled) break;
            room = std::move(granted);
            cancel_state = co_await boost::asio::this_coro::cancellation_state;
            if (detail::cancelled(cancel_state)) break;  // `room` passes itself on
        }
        co_return SendResult<T>(std::unexpect,
                                SendError<T>{SendFailure::cancelled, std::move(value)});
    }

    // Enqueues without waiting: fails with SendFailure::full or SendFailure::closed.
    SendResult<T> try_send(T value) {
        std::lock_guard lock(state_->mutex);
        if (state_->closed_locked())
            return SendResult<T>(std::unexpect,
                                 SendError<T>{SendFailure::closed, std::move(value)});
        if (state_->free_room_locked() == 0)
            return SendResult<T>(std::unexpect, SendError<T>{SendFailure::full, std::move(value)});
        state_->push_locked(std::move(value));
        return {};
    }

    // True once no receiver is left: every later send fails.
    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return state_->closed_locked();
    }

    std::size_t capacity() const { return state_->capacity; }

private:
    using State = detail::ChannelState<T>;
    friend class Receiver<T>;
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t);

    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}

    detail::Counted<T, &State::add_sender, &State::release_sender> state_;
};

// The receiving side. Copyable (several tasks may share it; each value goes to one of them);
// the channel has no receiver once the last copy is gone or `close()` was called.
template <class T>
class Receiver {
public:
    // The oldest value, waiting while the queue is empty. nullopt: the channel has ended (every
    // sender gone, or closed, and drained) — or this receive was cancelled, in which case nothing
    // was taken.
    boost::asio::awaitable<std::optional<T>> receive() {
        auto state = state_.shared();
        detail::Reservation<T> item;
        for (;;) {
            {
                std::lock_guard lock(state->mutex);
                if (item) {
                    item.consume_locked();
                    if (!state->items.empty()) co_return state->take_locked();
                } else if (state->takeable_locked() > 0) {
                    co_return state->take_locked();
                }
                if (state->ended_locked()) co_return std::nullopt;
            }
            auto cancel_state = co_await boost::asio::this_coro::cancellation_state;
            if (detail::cancelled(cancel_state)) co_return std::nullopt;
            auto wait = State::park(state, &State::receive_waiters, &State::value_or_ended_locked);
            auto [wake, granted] = co_await std::move(wait);
            if (wake == detail::Wake::cancelled) co_return std::nullopt;
            item = std::move(granted);
            cancel_state = co_await boost::asio::this_coro::cancellation_state;
            if (detail::cancelled(cancel_state)) co_return std::nullopt;  // `item` passes itself on
        }
    }

    // The oldest unclaimed value if there is one now.
    std::optional<T> try_receive() {
        std::lock_guard lock(state_->mutex);
        if (state_->takeable_locked() == 0) return std::nullopt;
        return state_->take_locked();
    }

    // Refuses further sends (waiting senders get their values back) while the values already
    // queued can still be received; `receive` ends once they are drained.
    void close() {
        std::lock_guard lock(state_->mutex);
        state_->close_locked(false);
    }

    std::size_t capacity() const { return state_->capacity; }

private:
    using State = detail::ChannelState<T>;
    friend class Sender<T>;
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t);

    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

    detail::Counted<T, &State::add_receiver, &State::release_receiver> state_;
};

// A channel with room for `capacity` values (at least 1).
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace qf::runtime
