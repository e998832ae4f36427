#pragma once
// OnceCell<T>: a value filled once by the first caller that succeeds, shared by all later ones.
//
//   auto load = [&]() -> asio::awaitable<std::expected<Catalog, DdragonError>> {
//     co_return co_await load_catalog(http);
//   };
//   auto catalog = co_await cell.get_or_try_init(load);  // std::expected<const Catalog*,
//   DdragonError>
//
// One fill runs at a time. Callers arriving while it runs wait for it: when it succeeds they
// all get the value; when it fails its error goes to the caller that ran it only, the cell stays
// empty, and the waiting callers (and later ones) try again, one at a time. A fill that throws
// or whose coroutine is destroyed also leaves the cell empty for the next caller. Once filled,
// the value never changes and lives as long as the cell; `get()` reads it without waiting.
// Pass a named callable (see the g++ 12 pitfall in runtime.hpp).
// A cancelled wait (not a cancelled fill, which is up to `fn`) throws
// boost::system::system_error(operation_aborted), as Asio operations do under use_awaitable.

#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "runtime/waiter.hpp"

namespace qf::runtime {

template <class T>
class OnceCell {
public:
    OnceCell() : state_(std::make_shared<State>()) {}
    OnceCell(const OnceCell&) = delete;
    OnceCell& operator=(const OnceCell&) = delete;

    // The value, or null while the cell is empty (also while a fill runs).
    const T* get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value ? &*state_->value : nullptr;
    }

    // `fn` is a callable returning awaitable<std::expected<T, E>> (any E).
    template <class Fn>
    auto get_or_try_init(Fn fn) -> boost::asio::awaitable<
        std::expected<const T*, typename std::invoke_result_t<Fn&>::value_type::error_type>> {
        using Error = typename std::invoke_result_t<Fn&>::value_type::error_type;
        auto state = state_;
        for (;;) {
            {
                std::lock_guard lock(state->mutex);
                if (state->value) co_return &*state->value;
                if (!state->filling) {
                    state->filling = true;
                    break;
                }
            }
            auto wait = wait_for_fill(state);
            co_await std::move(wait);
        }

        // We run the fill. Whatever way this frame ends, the next caller gets its turn.
        FillTurn turn{state};
        std::expected<T, Error> filled = co_await fn();
        if (!filled) co_return std::unexpected(std::move(filled.error()));
        std::lock_guard lock(state->mutex);
        state->value.emplace(std::move(*filled));
        turn.done_locked();
        co_return &*state->value;
    }

    // For fills that cannot fail: `fn` returns awaitable<T>.
    template <class Fn>
    boost::asio::awaitable<const T*> get_or_init(Fn fn) {
        struct Never {};
        auto result = co_await get_or_try_init(
            [&]() -> boost::asio::awaitable<std::expected<T, Never>> { co_return co_await fn(); });
        co_return *result;
    }

private:
    struct State {
        using FillWaiter = detail::Waiter<boost::system::error_code>;
        std::mutex mutex;
        std::optional<T> value;
        bool filling = false;
        std::deque<std::shared_ptr<FillWaiter>> waiters;

        // Ends the running fill (with or without a value) and wakes every waiter to look again.
        void end_fill_locked() {
            filling = false;
            for (auto& waiter : waiters) waiter->complete(boost::system::error_code{});
            waiters.clear();
        }
    };

    struct FillTurn {
        std::shared_ptr<State> state;
        bool ended = false;
        void done_locked() {
            ended = true;
            state->end_fill_locked();
        }
        ~FillTurn() {
            if (ended) return;
            std::lock_guard lock(state->mutex);
            state->end_fill_locked();
        }
    };

    // Built outside a coroutine: GCC 12 destroys a capturing lambda temporary inside a co_await
    // expression twice.
    static boost::asio::awaitable<void> wait_for_fill(std::shared_ptr<State> state) {
        return detail::async_wait<boost::system::error_code>(
            boost::asio::use_awaitable, [state](std::shared_ptr<typename State::FillWaiter> waiter,
                                                boost::asio::cancellation_slot slot) {
                std::lock_guard lock(state->mutex);
                if (state->value || !state->filling)
                    return waiter->complete(boost::system::error_code{});
                state->waiters.push_back(waiter);
                detail::cancel_on(
                    slot, state, waiter, [](State & s) -> auto& { return s.waiters; },
                    boost::system::error_code(boost::asio::error::operation_aborted));
            });
    }

    std::shared_ptr<State> state_;
};

}  // namespace qf::runtime
