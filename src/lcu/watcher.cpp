#include "lcu/watcher.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "lcu/champ_select.hpp"
#include "lcu/client.hpp"
#include "lcu/event_socket.hpp"
#include "lcu/lockfile_search.hpp"
#include "lcu/session.hpp"
#include "platform/log.hpp"
#include "runtime/run_passes.hpp"
#include "text/unicode.hpp"

namespace qf::lcu {

namespace {

constexpr auto receiver_gone = runtime::Delivery::receiver_gone;
using runtime::Next;

bool is_delete(std::string_view event_type) { return text::ascii_iequals(event_type, "delete"); }

boost::asio::awaitable<void> pause(std::chrono::steady_clock::duration duration) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

LcuStatus offline_status(const std::vector<std::filesystem::path>& candidates) {
    LcuStatus::ClientOffline offline;
    offline.searched.reserve(candidates.size());
    for (const auto& candidate : candidates) offline.searched.push_back(display_path(candidate));
    return offline;
}

}  // namespace

boost::asio::awaitable<runtime::Delivery> report_status(LcuStatus status,
                                                        std::optional<LcuStatus>& last,
                                                        LcuEvents& events) {
    if (last && *last == status) co_return runtime::Delivery::delivered;
    auto delivery = co_await send_lcu_event(events, clone_lcu_status(status));
    last = std::move(status);
    co_return delivery;
}

boost::asio::awaitable<std::expected<void, LcuError>> run_lcu_connection(
    const Lockfile& lockfile, LcuEvents& events, const LcuConnectionLimits& limits,
    bool& connected) {
    using Result = std::expected<void, LcuError>;
    auto executor = co_await boost::asio::this_coro::executor;

    auto client = make_lcu_client(executor, lockfile, {.timeout = limits.request_timeout});
    if (!client) co_return Result(std::unexpect, std::move(client.error()));
    auto socket = co_await connect_event_socket(executor, lockfile,
                                                {.setup_timeout = limits.socket_setup_timeout,
                                                 .close_timeout = limits.socket_close_timeout});
    if (!socket) co_return Result(std::unexpect, std::move(socket.error()));

    if (co_await send_lcu_event(events, LcuStatus::ClientConnected{}) == receiver_gone) {
        co_await close_event_socket(std::move(*socket));
        co_return Result();
    }
    connected = true;
    ChampSelectTracker tracker;

    auto first = co_await fetch_champ_select_session(*client);
    if (!first) co_return Result(std::unexpect, std::move(first.error()));
    if (*first &&
        co_await handle_champ_select_session(*client, tracker, **first, events) == receiver_gone) {
        co_await close_event_socket(std::move(*socket));
        co_return Result();
    }

    while (true) {
        auto frame = co_await next_event_frame(*socket);
        if (!frame) co_return Result(std::unexpect, std::move(frame.error()));
        if (!*frame) co_return Result();
        if ((*frame)->uri != session_path) continue;
        if (is_delete((*frame)->event_type)) {
            if (auto left = leave_champ_select(tracker)) {
                if (co_await send_lcu_event(events, std::move(*left)) == receiver_gone)
                    co_return Result();
            }
            continue;
        }
        auto session = read_champ_select_session((*frame)->data);
        if (!session) {
            log("{}", describe_lcu_error(session.error()));
            continue;
        }
        if (co_await handle_champ_select_session(*client, tracker, *session, events) ==
            receiver_gone)
            co_return Result();
    }
}

namespace {

// What the watcher keeps from one search to the next.
struct WatcherState {
    std::optional<LcuStatus> last_reported;
    std::vector<std::filesystem::path> candidates;
    // The lockfile of the latest attempts, while searches keep finding it, and whether the
    // latest attempt sent clientConnected.
    std::optional<FoundLockfile> lockfile;
    bool connected = false;
    // The lockfile of a client that answered, once its connection has ended and until the page
    // has been told whether it is gone.
    std::optional<std::filesystem::path> ended;
};

// The pause after a search; then the task stops if the receiver went away meanwhile.
boost::asio::awaitable<Next> rest(const LcuWatcherConfig& config,
                                  std::chrono::steady_clock::duration duration) {
    co_await pause(duration);
    co_return config.events.is_closed() ? Next::stop : Next::go_on;
}

// The client that answered with `lockfile` is gone: the same news whether it left that lockfile
// behind, broken, or replaced by another.
LcuStatus client_gone(const std::filesystem::path& lockfile) {
    return LcuStatus::ClientOffline{{display_path(lockfile)}};
}

// Tells the page, once, that the client whose connection ended is gone.
boost::asio::awaitable<runtime::Delivery> report_end(LcuWatcherConfig& config,
                                                     WatcherState& state) {
    if (!state.ended) co_return runtime::Delivery::delivered;
    auto gone = client_gone(*state.ended);
    state.ended.reset();
    co_return co_await report_status(std::move(gone), state.last_reported, config.events);
}

// What a search that found no usable lockfile reports, if anything. A malformed lockfile is
// reported by nothing but the absence of a connection while no client has answered before (a
// client writing it as it starts); after a connection, the client is gone.
std::optional<LcuStatus> failed_search_status(LockfileLookup& lookup, const WatcherState& state) {
    if (std::holds_alternative<LockfileNotFound>(lookup)) return offline_status(state.candidates);
    auto& error = std::get<LcuError>(lookup);
    if (error.kind == LcuErrorKind::LockfileUnreadable)
        return LcuStatus::LockfileUnreadable{std::move(error.path), std::move(error.detail)};
    if (state.ended) return client_gone(*state.ended);
    return std::nullopt;
}

// One search and what follows from it, up to its pause: a status, or a connection attempt that
// runs until the connection ends.
boost::asio::awaitable<Next> search_once(LcuWatcherConfig& config, WatcherState& state) {
    // The attempt before is settled here rather than after it, so that one that threw counts
    // too. After a connection, the first clientOffline or lockfileUnreadable is always sent.
    if (state.connected) {
        state.connected = false;
        state.ended = state.lockfile->path;
        state.last_reported.reset();
    }
    auto lookup = find_lockfile(config.lockfile_path, state.candidates);
    auto* found = std::get_if<FoundLockfile>(&lookup);
    if (!found) {
        auto status = failed_search_status(lookup, state);
        state.lockfile.reset();
        state.ended.reset();
        if (status && co_await report_status(std::move(*status), state.last_reported,
                                             config.events) == receiver_gone)
            co_return Next::stop;
        co_return co_await rest(config, config.retry_pause);
    }

    // Another lockfile is another client, or a stale file: the one that answered is gone. While
    // nothing has answered with the new one, its failures send nothing of their own.
    if (state.lockfile != *found) {
        state.lockfile = std::move(*found);
        if (co_await report_end(config, state) == receiver_gone) co_return Next::stop;
    }
    auto ended = co_await run_lcu_connection(state.lockfile->lockfile, config.events, config.limits,
                                             state.connected);
    if (config.events.is_closed()) co_return Next::stop;
    if (!ended) log("{}", describe_lcu_error(ended.error()));
    // A client that answered again is not gone; one that did not has left its lockfile behind.
    if (state.connected)
        state.ended.reset();
    else if (co_await report_end(config, state) == receiver_gone)
        co_return Next::stop;
    co_return co_await rest(config, config.reconnect_pause);
}

}  // namespace

boost::asio::awaitable<void> run_lcu_watcher(LcuWatcherConfig config) {
    WatcherState state;
    // A search that threw is followed by the pause of one that found nothing.
    co_await runtime::run_passes([&] { return search_once(config, state); },
                                 [&] { return rest(config, config.retry_pause); });
}

}  // namespace qf::lcu
