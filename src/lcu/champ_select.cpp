/*
 * Compares each champ select session snapshot with what a ChampSelectTracker last recorded and
 * emits an event only for changes: entering, an unreadable session, a new lock of the player's own
 * champion, and a changed team composition. handle_champ_select_session turns those events into
 * LcuStatus messages and sends them in order, resolving a locked champion id to its key through
 * the client's shared cache or an HTTP lookup. leave_champ_select resets the tracker so that the
 * next session starts fresh.
 */
#include "lcu/champ_select.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "build_data/champion_key.hpp"
#include "json/value_reader.hpp"
#include "platform/log.hpp"
#include "text/unicode.hpp"

namespace qf::lcu {

namespace {

// Returns the first team row whose cell id matches the local player's, or nullptr when none does.
const TeamMember* own_row(const ChampSelectSession& session) {
    auto it = std::find_if(
        session.my_team.begin(), session.my_team.end(),
        [&](const TeamMember& m) { return m.cell_id == session.local_player_cell_id; });
    return it == session.my_team.end() ? nullptr : &*it;
}

std::vector<std::uint32_t> champion_ids(const std::vector<TeamMember>& team) {
    std::vector<std::uint32_t> ids;
    ids.reserve(team.size());
    for (const auto& member : team) ids.push_back(member.champion_id);
    return ids;
}

// Also true for an empty list.
bool all_zero(const std::vector<std::uint32_t>& ids) {
    return std::all_of(ids.begin(), ids.end(), [](std::uint32_t id) { return id == 0; });
}

// The key of a champion document, or the BadResponse that explains why there is none.
std::expected<std::string, LcuError> champion_key_of(const boost::json::value& document,
                                                     std::uint32_t champion_id) {
    // The alias must be present, be a string and be non-empty after trimming; it is then checked
    // by check_champion_key. Either failure becomes a bad response for the champion key.
    const boost::json::value* alias = nullptr;
    if (document.is_object()) alias = json::find_member(document.as_object(), "alias");
    std::string_view trimmed;
    if (alias != nullptr && alias->is_string())
        trimmed = text::trim(std::string_view(alias->as_string()));
    if (trimmed.empty()) {
        return std::unexpected(LcuError::bad_response(
            what::champion_key, fmt::format("champion {} has no alias", champion_id)));
    }
    auto key = check_champion_key(trimmed);
    if (!key)
        return std::unexpected(
            LcuError::bad_response(what::champion_key, describe_provider_error(key.error())));
    return std::string(*key);
}

}  // namespace

bool is_running_phase(std::string_view phase) noexcept {
    return phase == "PLANNING" || phase == "BAN_PICK" || phase == "FINALIZATION";
}

std::vector<ChampSelectEvent::Value> compare_champ_select_session(
    ChampSelectTracker& tracker, const ChampSelectSession& session) {
    std::vector<ChampSelectEvent::Value> events;
    // Entered is emitted once per stay, until leave_champ_select resets the tracker.
    if (!tracker.in_champ_select) {
        tracker.in_champ_select = true;
        events.emplace_back(ChampSelectEvent::Entered{});
    }

    // A session is unreadable when a running phase has no team, or when the team has no row for
    // the local player. This is reported once, until a readable session clears the flag, and the
    // early return leaves the tracked lock and composition as they were.
    std::string_view unreadable;
    const TeamMember* row = own_row(session);
    if (is_running_phase(session.timer.phase) && session.my_team.empty())
        unreadable = no_team_reason;
    else if (!session.my_team.empty() && row == nullptr)
        unreadable = no_player_row_reason;
    if (!unreadable.empty()) {
        if (!tracker.unreadable_reported) {
            tracker.unreadable_reported = true;
            events.emplace_back(ChampSelectEvent::Unreadable{unreadable});
        }
        return events;
    }

    tracker.unreadable_reported = false;
    // A zero champion id yields no lock. A lock that differs from the last one in position or
    // champion is recorded and reported.
    if (row != nullptr && row->champion_id != 0) {
        ChampSelectTracker::Lock lock{row->assigned_position, row->champion_id};
        if (tracker.last_lock != lock) {
            tracker.last_lock = lock;
            events.emplace_back(
                ChampSelectEvent::Locked{std::move(lock.assigned_position), lock.champion_id});
        }
    }

    ChampSelectTracker::Composition composition{champion_ids(session.my_team),
                                                champion_ids(session.their_team)};
    // While every id on both sides is zero, nothing is compared or recorded, so a composition with
    // no picks never replaces the last one reported.
    if (all_zero(composition.ally) && all_zero(composition.enemy)) return events;
    if (tracker.last_composition != composition) {
        tracker.last_composition = composition;
        events.emplace_back(ChampSelectEvent::CompChanged{std::move(composition.ally),
                                                          std::move(composition.enemy)});
    }
    return events;
}

boost::asio::awaitable<runtime::Delivery> handle_champ_select_session(
    LcuClient& client, ChampSelectTracker& tracker, const ChampSelectSession& session,
    LcuEvents& events) {
    // Events are handled in the order compare produced them; a receiver_gone answer stops the loop
    // and is passed up.
    for (auto& event : compare_champ_select_session(tracker, session)) {
        std::optional<LcuStatus> status;
        if (std::holds_alternative<ChampSelectEvent::Entered>(event)) {
            status = LcuStatus::Entered{};
        } else if (auto* unreadable = std::get_if<ChampSelectEvent::Unreadable>(&event)) {
            log("unreadable champ select \u2014 {}", unreadable->reason);
            status = LcuStatus::Unreadable{unreadable->reason};
        } else if (auto* locked = std::get_if<ChampSelectEvent::Locked>(&event)) {
            auto key = co_await lookup_champion_key(client, locked->champion_id);
            if (key && *key) {
                status = LcuStatus::Locked{locked->champion_id, std::move(**key),
                                           std::move(locked->assigned_position)};
            } else {
                // Forgotten, so the next session that still shows this lock tries again.
                tracker.last_lock.reset();
                // With no key, no Locked status is sent; a missing champion and a failed request
                // differ only in what is logged.
                if (key)
                    log("the client has no champion {}", locked->champion_id);
                else
                    log("{}", describe_lcu_error(key.error()));
            }
        } else if (auto* comp = std::get_if<ChampSelectEvent::CompChanged>(&event)) {
            status = LcuStatus::CompChanged{std::move(comp->ally), std::move(comp->enemy)};
        }
        if (status &&
            co_await send_lcu_event(events, std::move(*status)) == runtime::Delivery::receiver_gone)
            co_return runtime::Delivery::receiver_gone;
    }
    co_return runtime::Delivery::delivered;
}

// Clears every tracked value, so a later Entered, lock and composition are all reported again;
// Left is produced only when the tracker was in champ select.
std::optional<LcuStatus> leave_champ_select(ChampSelectTracker& tracker) {
    const bool was_in = tracker.in_champ_select;
    tracker = ChampSelectTracker{};
    if (!was_in) return std::nullopt;
    return LcuStatus::Left{};
}

// Answers the cached key, nullopt when lcu_get returns no document, or the error. The mutex is
// released during the HTTP request, so two lookups of the same id may both fetch; insert_or_assign
// makes the second store harmless. Failures are not cached, so a later call asks again.
boost::asio::awaitable<std::expected<std::optional<std::string>, LcuError>> lookup_champion_key(
    LcuClient& client, std::uint32_t champion_id) {
    using Result = std::expected<std::optional<std::string>, LcuError>;
    ChampionKeyCache& cache = *client.champion_keys;
    {
        auto guard = co_await cache.mutex.lock();
        if (auto it = cache.keys.find(champion_id); it != cache.keys.end())
            co_return Result(it->second);
    }
    auto document = co_await lcu_get(
        client, fmt::format("/lol-game-data/assets/v1/champions/{}.json", champion_id));
    if (!document) co_return Result(std::unexpect, std::move(document.error()));
    if (!*document) co_return Result(std::nullopt);
    auto key = champion_key_of(**document, champion_id);
    if (!key) co_return Result(std::unexpect, std::move(key.error()));
    {
        auto guard = co_await cache.mutex.lock();
        cache.keys.insert_or_assign(champion_id, *key);
    }
    co_return Result(std::move(*key));
}

}  // namespace qf::lcu
