/*
 * Gets the shared Data Dragon state from the request and replies with its JSON catalogue, or with
 * the state error or the load error as text.
 */
#include "commands/data_dragon.hpp"

#include "ddragon/state.hpp"

namespace qf {

boost::asio::awaitable<void> data_dragon(shell::Request request) {
    const auto state = request.state<ddragon::DdragonState>();
    if (!state) co_return void(request.err(state.error()));
    auto reply = co_await (*state)->reply_json();
    if (!reply) co_return void(request.err(ddragon::describe_ddragon_error(reply.error())));
    request.ok_json(std::move(*reply));
}

}  // namespace qf
