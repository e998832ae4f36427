/*
 * Converts the client's champion-select session JSON into a ChampSelectSession and fetches it with
 * a GET. Each struct reader first checks that the value is an object, then reads only the members
 * it knows through read_member. Reading stops at the first member that fails and returns that
 * failure. Team lists go element by element through read_team_member, and read_session puts the
 * cell, team and timer readers together. Failures stay as reader messages until
 * read_champ_select_session wraps them in one BadResponse error; fetch_champ_select_session adds
 * the no-answer case as an empty optional.
 */
#include "lcu/session.hpp"

#include "json/record.hpp"
#include "json/value_reader.hpp"
#include "lcu/client.hpp"

namespace qf::lcu {

namespace {

using json::ReadResult;

// Reads the member `key` of `object` with `read` into `out` when present.
template <class Read, class Out>
ReadResult<void> read_member(const boost::json::object& object, std::string_view key, Read read,
                             Out& out) {
    // An absent member returns success and leaves `out` untouched, so the field keeps its default;
    // a member that is present, null included, goes to `read`.
    const boost::json::value* member = json::find_member(object, key);
    if (member == nullptr) return {};
    return json::store(read(*member), out);
}

ReadResult<std::string_view> read_text(const boost::json::value& value) {
    return json::read_str(value);
}

ReadResult<std::int64_t> read_cell(const boost::json::value& value) {
    return json::read_i64(value);
}

// Champion ids are read as unsigned 32-bit values, unlike the signed 64-bit cell ids, to match
// TeamMember's field types.
ReadResult<std::uint32_t> read_id(const boost::json::value& value) { return json::read_u32(value); }

ReadResult<TeamMember> read_team_member(const boost::json::value& value) {
    auto object = json::read_object(value, "struct TeamMember");
    if (!object) return std::unexpected(std::move(object.error()));
    TeamMember member;
    // Members are read in a fixed order and the first failure ends the row, so a bad cellId hides
    // any later problem in championId or assignedPosition.
    if (auto r = read_member(**object, "cellId", read_cell, member.cell_id); !r)
        return std::unexpected(r.error());
    if (auto r = read_member(**object, "championId", read_id, member.champion_id); !r)
        return std::unexpected(r.error());
    if (auto r = read_member(**object, "assignedPosition", read_text, member.assigned_position); !r)
        return std::unexpected(r.error());
    return member;
}

ReadResult<std::vector<TeamMember>> read_team(const boost::json::value& value) {
    // One bad row fails the whole team list rather than being skipped.
    return json::read_list(value, read_team_member);
}

ReadResult<Timer> read_timer(const boost::json::value& value) {
    auto object = json::read_object(value, "struct Timer");
    if (!object) return std::unexpected(std::move(object.error()));
    Timer timer;
    if (auto r = read_member(**object, "phase", read_text, timer.phase); !r)
        return std::unexpected(r.error());
    return timer;
}

ReadResult<ChampSelectSession> read_session(const boost::json::value& value) {
    auto object = json::read_object(value, "struct ChampSelectSession");
    if (!object) return std::unexpected(std::move(object.error()));
    ChampSelectSession session;
    const auto& o = **object;
    if (auto r = read_member(o, "localPlayerCellId", read_cell, session.local_player_cell_id); !r)
        return std::unexpected(r.error());
    // An absent myTeam or theirTeam leaves an empty list, and the same holds for an absent timer's
    // phase.
    if (auto r = read_member(o, "myTeam", read_team, session.my_team); !r)
        return std::unexpected(r.error());
    if (auto r = read_member(o, "theirTeam", read_team, session.their_team); !r)
        return std::unexpected(r.error());
    if (auto r = read_member(o, "timer", read_timer, session.timer); !r)
        return std::unexpected(r.error());
    return session;
}

}  // namespace

std::expected<ChampSelectSession, LcuError> read_champ_select_session(
    const boost::json::value& value) {
    auto session = read_session(value);
    // Every reader failure, from any depth, becomes a single BadResponse naming the session, with
    // the reader's message kept as its detail.
    if (!session)
        return std::unexpected(LcuError::json_bad_response(what::session, session.error()));
    return std::move(*session);
}

boost::asio::awaitable<std::expected<std::optional<ChampSelectSession>, LcuError>>
fetch_champ_select_session(LcuClient& client) {
    auto answer = co_await lcu_get(client, session_path);
    // A transport or HTTP failure from lcu_get is passed on unchanged.
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // No answer value means there is no session at the moment, which is not an error.
    if (!*answer) co_return std::nullopt;
    auto session = read_champ_select_session(**answer);
    if (!session) co_return std::unexpected(std::move(session.error()));
    co_return std::optional<ChampSelectSession>(std::move(*session));
}

}  // namespace qf::lcu
