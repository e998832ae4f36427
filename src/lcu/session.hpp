#pragma once
// The champion select session as the League client describes it, reduced to what the
// interpretation needs. Missing members take defaults; a member that is present must have the
// right type (null included is a failure); unknown members are passed over.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "lcu/error.hpp"

namespace qf::lcu {

struct LcuClient;

struct TeamMember {
    std::int64_t cell_id = 0;
    std::uint32_t champion_id = 0;  // 0: no champion chosen in this row
    std::string assigned_position;

    friend bool operator==(const TeamMember&, const TeamMember&) = default;
};

struct Timer {
    std::string phase;

    friend bool operator==(const Timer&, const Timer&) = default;
};

struct ChampSelectSession {
    std::int64_t local_player_cell_id = 0;
    std::vector<TeamMember> my_team;
    std::vector<TeamMember> their_team;
    Timer timer;

    friend bool operator==(const ChampSelectSession&, const ChampSelectSession&) = default;
};

inline constexpr std::string_view session_path = "/lol-champ-select/v1/session";

// The session of a parsed value, or BadResponse "the champ select session" with the reader's
// message.
std::expected<ChampSelectSession, LcuError> read_champ_select_session(
    const boost::json::value& value);

// GET of the session: none when the client answers 404.
boost::asio::awaitable<std::expected<std::optional<ChampSelectSession>, LcuError>>
fetch_champ_select_session(LcuClient& client);

}  // namespace qf::lcu
