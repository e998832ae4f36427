#include "app/status_loop.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/live_build.hpp"
#include "app/owed_build.hpp"
#include "json/writer.hpp"
#include "platform/log.hpp"
#include "recommend/gaps.hpp"
#include "recommend/lookups.hpp"
#include "recommend/threat.hpp"
#include "runtime/run_passes.hpp"

namespace qf {
namespace {

using lcu::LcuStatus;
using runtime::Next;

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
boost::asio::awaitable<void> look_up_lock(StatusLoopConfig& config, OwedBuild& owed,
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
    owed.paid();
}

std::vector<const recommend::ChampionTags*> tagged(const recommend::TagStore& store,
                                                   std::span<const std::uint32_t> ids) {
    std::vector<const recommend::ChampionTags*> out;
    for (const auto id : ids)
        if (const auto* tags = recommend::champion_tags_by_id(store, id)) out.push_back(tags);
    return out;
}

// The advice step, once a champion is locked and both teams are known. The loop stops when the
// tag files do not load.
boost::asio::awaitable<Next> advise(const StatusLoopConfig& config,
                                    const ChampSelectMemory& memory) {
    if (!memory.locked_champion || !memory.composition) co_return Next::go_on;
    auto store = co_await recommend::load_tag_store_once();
    if (!store) {
        platform::log_line(recommend::describe_tag_store_failure(store.error()));
        co_return Next::stop;
    }
    auto advice = champion_select_advice(**store, *memory.locked_champion, *memory.composition);
    if (!advice) co_return Next::go_on;
    json::Writer writer(128);
    write_lcu_suggestions(writer, *advice);
    config.app.emit("lcu:suggestions", std::move(writer).take());
    co_return Next::go_on;
}

// One status, from its record to its advice. The loop stops when the tag files do not load.
boost::asio::awaitable<Next> handle_status(StatusLoopConfig& config, ChampSelectMemory& memory,
                                           OwedBuild& owed, LcuStatus status) {
    // Told of a lock, the page looks its champion up until a build comes: the build is owed
    // before the status goes out.
    if (const auto* locked = std::get_if<LcuStatus::Locked>(&status.value))
        owed.owe(locked->champion_key, locked->assigned_position);
    config.latest->store(status);
    emit_status(config.app, status);
    const auto kind = status.kind();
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
            const auto& locked = std::get<LcuStatus::Locked>(status.value);
            memory.locked_champion = locked.champion_id;
            co_await look_up_lock(config, owed, locked);
            co_return co_await advise(config, memory);
        }
        case LcuStatus::Kind::CompChanged:
            memory.composition = std::get<LcuStatus::CompChanged>(std::move(status.value));
            co_return co_await advise(config, memory);
        case LcuStatus::Kind::Left:
            memory.clear();  // the recorded lookup stays for the match that follows
            break;
    }
    co_return Next::go_on;
}

// The next status and its handling; the loop stops when the watcher is gone and its queue is
// drained.
boost::asio::awaitable<Next> take_status(StatusLoopConfig& config, ChampSelectMemory& memory,
                                         OwedBuild& owed) {
    auto status = co_await config.events.receive();
    if (!status) co_return Next::stop;
    co_return co_await handle_status(config, memory, owed, std::move(*status));
}

}  // namespace

std::optional<LcuSuggestions> champion_select_advice(const recommend::TagStore& store,
                                                     std::uint32_t locked_champion,
                                                     const LcuStatus::CompChanged& teams) {
    const auto* own = recommend::champion_tags_by_id(store, locked_champion);
    if (!own) return std::nullopt;
    LcuSuggestions advice;
    advice.threat =
        recommend::threat_suggestions(store.items, tagged(store, teams.enemy), own->damage_type);
    advice.gaps =
        recommend::gaps_suggestions(store.items, tagged(store, teams.ally), own->damage_type);
    for (const auto& suggestion : advice.threat)
        recommend::add_item_name(store, advice.item_names, suggestion.item_id);
    for (const auto& suggestion : advice.gaps)
        recommend::add_item_name(store, advice.item_names, suggestion.item_id);
    return advice;
}

boost::asio::awaitable<void> run_status_loop(StatusLoopConfig config) {
    ChampSelectMemory memory;
    OwedBuild owed;
    co_await runtime::run_passes(
        [&] { return take_status(config, memory, owed); },
        [&] { return settle_failed_pass(config.app, *config.last_lookup, owed); });
}

}  // namespace qf
