#include "app/status_loop.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "app/live_build.hpp"
#include "json/writer.hpp"

namespace qf {
namespace {

using lcu::LcuStatus;

// What the loop keeps between statuses for its advice.
struct ChampSelectMemory {
    std::optional<std::uint32_t> locked_champion;
    std::optional<LcuStatus::CompChanged> composition;

    void clear() {
        locked_champion.reset();
        composition.reset();
    }
};

void emit_status(const shell::AppHandle& app, const LcuStatus& status) {
    json::Writer writer(128);
    lcu::write_lcu_status(writer, status);
    app.emit("lcu:status", std::move(writer).take());
}

// Champion select looks up on every lock; the record only tells the game-state loop what was
// looked up last.
boost::asio::awaitable<void> look_up_lock(StatusLoopConfig& config,
                                          const LcuStatus::Locked& locked) {
    co_await remember_lookup(*config.last_lookup, locked.champion_key, locked.assigned_position,
                             std::nullopt);
    // An empty seat's id 0 is never handed to a provider.
    const auto champion_id =
        locked.champion_id != 0 ? std::optional(locked.champion_id) : std::nullopt;
    auto build = co_await lookup_live_build(champion_id, *config.service, locked.champion_key,
                                            locked.assigned_position, std::nullopt);
    if (build.error) co_await forget_lookup(*config.last_lookup);
    emit_live_build(config.app, std::move(build));
}

}  // namespace

boost::asio::awaitable<void> run_status_loop(StatusLoopConfig config) {
    ChampSelectMemory memory;
    while (auto status = co_await config.events.receive()) {
        config.latest->store(*status);
        emit_status(config.app, *status);
        const auto kind = status->kind();
        if (config.client_present.receiver_count() > 0)
            config.client_present.send(kind != LcuStatus::Kind::ClientOffline);

        switch (kind) {
            case LcuStatus::Kind::ClientOffline:
            case LcuStatus::Kind::LockfileUnreadable:
                memory.clear();
                co_await forget_lookup(*config.last_lookup);
                break;
            case LcuStatus::Kind::ClientConnected:
            case LcuStatus::Kind::Unreadable:
            case LcuStatus::Kind::Entered:
                // The page resets its Live screen on each of these, so the next reading of a
                // running game must look its build up again.
                co_await forget_lookup(*config.last_lookup);
                break;
            case LcuStatus::Kind::Locked: {
                const auto& locked = std::get<LcuStatus::Locked>(status->value);
                memory.locked_champion = locked.champion_id;
                co_await look_up_lock(config, locked);
                break;
            }
            case LcuStatus::Kind::CompChanged:
                memory.composition = std::get<LcuStatus::CompChanged>(std::move(status->value));
                break;
            case LcuStatus::Kind::Left:
                memory.clear();  // the recorded lookup stays for the match that follows
                break;
        }
    }
}

}  // namespace qf
