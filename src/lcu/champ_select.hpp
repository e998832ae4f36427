#pragma once
// Turning champion select sessions into statuses: what changed since the last session of this
// connection (entered, unreadable, locked, compChanged), and the end of champion select (left).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "lcu/client.hpp"
#include "lcu/error.hpp"
#include "lcu/session.hpp"
#include "lcu/status.hpp"

namespace qf::lcu {

inline constexpr std::string_view no_team_reason =
    "champ select is running but the client sent no team";
inline constexpr std::string_view no_player_row_reason =
    "the client sent a team with no row for this player";

// What was last reported on one connection.
struct ChampSelectTracker {
    struct Lock {
        std::string assigned_position;
        std::uint32_t champion_id = 0;
        friend bool operator==(const Lock&, const Lock&) = default;
    };
    struct Composition {
        std::vector<std::uint32_t> ally;
        std::vector<std::uint32_t> enemy;
        friend bool operator==(const Composition&, const Composition&) = default;
    };

    std::optional<Lock> last_lock;
    std::optional<Composition> last_composition;
    bool in_champ_select = false;
    // Set once unreadable was sent; cleared by a readable session or the end of champion select.
    bool unreadable_reported = false;
};

struct ChampSelectEvent {
    struct Entered {
        friend bool operator==(const Entered&, const Entered&) = default;
    };
    struct Unreadable {
        std::string_view reason;  // one of the fixed reasons above
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct Locked {
        std::string assigned_position;
        std::uint32_t champion_id = 0;
        friend bool operator==(const Locked&, const Locked&) = default;
    };
    struct CompChanged {
        std::vector<std::uint32_t> ally;
        std::vector<std::uint32_t> enemy;
        friend bool operator==(const CompChanged&, const CompChanged&) = default;
    };
    using Value = std::variant<Entered, Unreadable, Locked, CompChanged>;
};

// The phases of a running champion select: "PLANNING", "BAN_PICK", "FINALIZATION".
bool is_running_phase(std::string_view phase) noexcept;

// The first step: compares the session with the tracker, records what will be reported and
// lists the events in order (at most Entered, then Unreadable or Locked and CompChanged).
std::vector<ChampSelectEvent::Value> compare_champ_select_session(
    ChampSelectTracker& tracker, const ChampSelectSession& session);

// Compares, then reports each event on `events` (looking up the locked champion's key).
// On receiver_gone the remaining statuses are dropped.
boost::asio::awaitable<runtime::Delivery> handle_champ_select_session(
    LcuClient& client, ChampSelectTracker& tracker, const ChampSelectSession& session,
    LcuEvents& events);

// Clears the tracker; left when it was in champion select.
std::optional<LcuStatus> leave_champ_select(ChampSelectTracker& tracker);

// The champion key of `champion_id` from the client's champion document (cached per client);
// none when the client has no such champion (404).
boost::asio::awaitable<std::expected<std::optional<std::string>, LcuError>> lookup_champion_key(
    LcuClient& client, std::uint32_t champion_id);

}  // namespace qf::lcu
