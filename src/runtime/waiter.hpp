#pragma once
// Building block of the runtime primitives: one suspended operation parked in a primitive's wait
// list. Not part of the public interface.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/execution/context_as.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/this_coro.hpp>

namespace qf::runtime::detail {

namespace asio = boost::asio;

// Which cancellation requests a wait honours. Waiting has no side effect, so every kind may
// abandon it.
inline bool wants_cancel(asio::cancellation_type_t type) {
    return (type & (asio::cancellation_type::terminal | asio::cancellation_type::partial |
                    asio::cancellation_type::total)) != asio::cancellation_type::none;
}

// Whether the calling coroutine has been asked to stop: `cancelled(co_await
// asio::this_coro::cancellation_state)` (reading the state never throws, unlike awaiting another
// awaitable from a cancelled coroutine). A woken waiter checks it before it takes anything: on a
// strand, the `||` branch that wins and the taking happen in one turn, so a branch that lost
// never takes.
inline bool cancelled(const asio::cancellation_state& state) {
    return state.cancelled() != asio::cancellation_type::none;
}

// Pending waits per execution context. When the context shuts down (an io_context being
// destroyed), every wait still parked is abandoned: its handler, and with it the suspended
// coroutine, is destroyed — as Asio does with its own pending operations. Without this, a parked
// coroutine that owns a handle of its primitive would keep itself alive in a cycle.
class WaiterRegistry : public asio::execution_context::service {
public:
    inline static asio::execution_context::id id;

    explicit WaiterRegistry(asio::execution_context& context)
        : asio::execution_context::service(context) {}

    std::uint64_t add(std::function<void()> abandon) {
        std::lock_guard lock(mutex_);
        const auto key = next_key_++;
        entries_.emplace(key, std::move(abandon));
        return key;
    }

    void remove(std::uint64_t key) {
        std::lock_guard lock(mutex_);
        entries_.erase(key);
    }

private:
    void shutdown() override {
        // Abandoning destroys coroutines, whose destructors may touch other registered waits.
        for (;;) {
            std::unordered_map<std::uint64_t, std::function<void()>> entries;
            {
                std::lock_guard lock(mutex_);
                entries.swap(entries_);
            }
            if (entries.empty()) return;
            for (auto& [key, abandon] : entries) abandon();
        }
    }

    std::mutex mutex_;
    std::uint64_t next_key_ = 0;
    std::unordered_map<std::uint64_t, std::function<void()>> entries_;
};

// A parked operation. The owning primitive decides, under its own mutex, whether the waiter is
// woken by progress or by cancellation: `pending` turns false exactly once.
//
// Only the awaitable token is used, so the handler's executor is an any_io_executor.
// Completion is always posted to the handler's own executor (never run inline inside the
// primitive's critical section), and the waiter keeps that executor's work count up while it
// waits, so `io_context::run` does not return under a suspended coroutine.
template <class... Args>
class Waiter {
public:
    using Handler = asio::any_completion_handler<void(Args...)>;

    Waiter(asio::any_io_executor executor, Handler handler)
        : work_(asio::prefer(std::move(executor), asio::execution::outstanding_work.tracked)),
          handler_(std::move(handler)) {}

    bool pending() const noexcept { return pending_; }

    // Call with the owner's mutex held, once the waiter is parked: `abandon` runs if the
    // executor's context shuts down first.
    void register_abandon(std::function<void()> abandon) {
        registry_ = &asio::use_service<WaiterRegistry>(
            asio::query(work_, asio::execution::context_as<asio::execution_context&>));
        key_ = registry_->add(std::move(abandon));
    }

    // Call with the owner's mutex held, at most once.
    void complete(Args... args) {
        pending_ = false;
        unregister();
        auto work = std::move(work_);
        asio::post(work, [handler = std::move(handler_), ... args = std::move(args)]() mutable {
            std::move(handler)(std::move(args)...);
        });
    }

    // Call with the owner's mutex held: gives up the wait and hands the handler out, to be
    // destroyed after the mutex is released.
    Handler abandon_locked() {
        pending_ = false;
        registry_ = nullptr;  // the registry already dropped us
        work_ = asio::any_io_executor();
        return std::move(handler_);
    }

private:
    void unregister() {
        if (registry_ == nullptr) return;
        registry_->remove(key_);
        registry_ = nullptr;
    }

    asio::any_io_executor work_;
    Handler handler_;
    WaiterRegistry* registry_ = nullptr;
    std::uint64_t key_ = 0;
    bool pending_ = true;
};

// Starts a parked wait: `start(waiter, slot)` runs inside the initiation with the operation's
// cancellation slot; it either completes the waiter at once or parks it and hooks the slot.
template <class... Args, class Token, class Start>
auto async_wait(Token&& token, Start start) {
    return asio::async_initiate<Token, void(Args...)>(
        [](auto handler, Start start) {
            asio::any_io_executor executor = asio::get_associated_executor(handler);
            typename Waiter<Args...>::Handler erased(std::move(handler));
            // The erased handler chains its own cancellation state into the caller's slot; hook
            // that one, never the caller's slot itself (which would drop the chain).
            auto slot = erased.get_cancellation_slot();
            auto waiter = std::make_shared<Waiter<Args...>>(std::move(executor), std::move(erased));
            start(std::move(waiter), slot);
        },
        token, std::move(start));
}

// Hooks a waiter that `start` has just pushed onto its wait list (a container of shared_ptr to
// waiters inside *state, reached through `list_of`), with the state's mutex held:
//  - cancelling through `slot` removes it and completes it with `cancelled_args`;
//  - the shutdown of its executor's context removes it and destroys its handler.
template <class State, class W, class ListOf, class... CancelArgs>
void cancel_on(asio::cancellation_slot slot, const std::shared_ptr<State>& state,
               const std::shared_ptr<W>& waiter, ListOf list_of, CancelArgs... cancelled_args) {
    waiter->register_abandon([weak_state = std::weak_ptr<State>(state),
                              weak_waiter = std::weak_ptr<W>(waiter), list_of] {
        auto state = weak_state.lock();
        auto waiter = weak_waiter.lock();
        if (!state || !waiter) return;
        // Destroyed after the lock is released. (Not assigned: Asio 1.81's any_completion_handler
        // assignment wraps the handler in another one.)
        std::optional<typename W::Handler> handler;
        std::lock_guard lock(state->mutex);
        if (!waiter->pending()) return;
        std::erase(list_of(*state), waiter);
        handler.emplace(waiter->abandon_locked());
    });
    if (!slot.is_connected()) return;
    slot.assign([weak_state = std::weak_ptr<State>(state), weak_waiter = std::weak_ptr<W>(waiter),
                 list_of,
                 ... args = std::move(cancelled_args)](asio::cancellation_type_t type) mutable {
        if (!wants_cancel(type)) return;
        auto state = weak_state.lock();
        auto waiter = weak_waiter.lock();
        if (!state || !waiter) return;
        std::lock_guard lock(state->mutex);
        if (!waiter->pending()) return;
        std::erase(list_of(*state), waiter);
        waiter->complete(std::move(args)...);
    });
}

// How a parked waiter was woken.
enum class Wake {
    granted,    // something was set aside for this waiter (it must take or pass it on)
    recheck,    // the state changed (an end, a close): look again
    cancelled,  // the wait was cancelled while parked
};

}  // namespace qf::runtime::detail
