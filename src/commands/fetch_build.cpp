/*
 * Handles the build lookup command. It reads the champion and role arguments, which are required,
 * and an optional opponent, runs lookup_build against the service's provider, and replies with the
 * result as JSON or the error's message.
 */
#include "commands/fetch_build.hpp"

#include "build_data/build_result_json.hpp"
#include "build_data/lookup.hpp"
#include "commands/states.hpp"

namespace qf {

boost::asio::awaitable<void> fetch_build(shell::Request request) {
    const auto service = request.state<BuildService>();
    if (!service) co_return void(request.err(service.error()));
    const auto champion = request.required_string("champion");
    if (!champion) co_return void(request.err(champion.error()));
    const auto role = request.required_string("role");
    if (!role) co_return void(request.err(role.error()));
    const auto opponent = request.optional_string("opponent");
    if (!opponent) co_return void(request.err(opponent.error()));

    std::optional<std::string_view> opponent_key;
    // A missing opponent stays nullopt; a given one is viewed in place, and `opponent` outlives
    // the lookup.
    if (*opponent) opponent_key = **opponent;
    const auto provider = (*service)->provider;  // held for the whole lookup
    auto lookup = co_await lookup_build(*provider, std::nullopt, *champion, *role, opponent_key);
    if (!lookup) co_return void(request.err(describe_provider_error(lookup.error())));

    json::Writer w(128);
    write_build_result(w, lookup->result);
    request.ok_json(std::move(w).take());
}

}  // namespace qf
