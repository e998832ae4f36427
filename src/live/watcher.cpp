#include "live/watcher.hpp"

#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/log.hpp"
#include "runtime/run_passes.hpp"

namespace qf::live {

namespace {

using namespace boost::asio::experimental::awaitable_operators;
using runtime::Next;

enum class Sent : std::uint8_t { nothing_yet, snapshot, empty };

// What a wait on presence leads to: the task stops once its publisher is gone.
Next next_after_wait(bool published) { return published ? Next::go_on : Next::stop; }

// Sleeps for `duration` or until `presence` publishes, whichever comes first.
boost::asio::awaitable<Next> pause(std::chrono::steady_clock::duration duration,
                                   runtime::WatchReceiver<bool>& presence) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
    auto slept = timer.async_wait(boost::asio::use_awaitable);
    auto published = presence.changed();
    auto first = co_await (std::move(slept) || std::move(published));
    if (first.index() == 0) co_return Next::go_on;
    co_return next_after_wait(std::get<1>(first));
}

// Whether the player at this machine is dead in `snapshot`.
bool player_dead(const GameSnapshot& snapshot) {
    const PlayerSnapshot* own = snapshot.active_player();
    return own != nullptr && own->is_dead;
}

// What the watcher keeps from one pass to the next.
struct WatcherState {
    std::shared_ptr<net::HttpClient> http;
    std::string base;
    Sent last_sent = Sent::nothing_yet;
    // A refused certificate is said once, and again only when its text changes.
    std::optional<std::string> untrusted_said;
};

// One look at presence and, while the client is present, one poll, its send and its pause.
boost::asio::awaitable<Next> watch_once(LiveWatcherConfig& config, WatcherState& state) {
    if (!config.presence.borrow_and_update()) {
        if (state.last_sent == Sent::snapshot) {
            if (!co_await config.snapshots.send(std::nullopt)) co_return Next::stop;
            state.last_sent = Sent::empty;
        }
        co_return next_after_wait(co_await config.presence.changed());
    }

    LiveSnapshot reading;
    auto answer = co_await fetch_all_game_data(*state.http, state.base);
    if (answer) {
        if (*answer) reading = make_game_snapshot(std::move(**answer));
    } else if (answer.error().kind == LiveClientErrorKind::Untrusted) {
        std::string line = describe_live_error(answer.error());
        if (line != state.untrusted_said) {
            log("{}", line);
            state.untrusted_said = std::move(line);
        }
    } else {
        log("{}", describe_live_error(answer.error()));
    }

    const auto pause_for = !reading                ? config.no_game_pause
                           : player_dead(*reading) ? config.dead_pause
                                                   : config.in_game_pause;
    if (reading) {
        if (!co_await config.snapshots.send(std::move(reading))) co_return Next::stop;
        state.last_sent = Sent::snapshot;
    } else if (state.last_sent != Sent::empty) {
        if (!co_await config.snapshots.send(std::nullopt)) co_return Next::stop;
        state.last_sent = Sent::empty;
    }
    co_return co_await pause(pause_for, config.presence);
}

}  // namespace

std::string_view trim_base_url(std::string_view base) noexcept {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return base;
}

boost::asio::awaitable<void> run_live_watcher(LiveWatcherConfig config) {
    auto http =
        make_live_http_client(co_await boost::asio::this_coro::executor, config.request_timeout);
    if (!http) {
        log("the live game cannot be followed: {}", net::describe(http.error()));
        co_return;
    }
    WatcherState state{.http = std::move(*http),
                       .base = std::string(trim_base_url(config.base_url))};
    // A pass that threw is followed by the pause of a poll that found no game.
    co_await runtime::run_passes([&] { return watch_once(config, state); },
                                 [&] { return pause(config.no_game_pause, config.presence); });
}

}  // namespace qf::live
