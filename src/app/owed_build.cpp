/*
 * OwedBuild holds at most one pending LiveBuild: owe prepares it with a fixed error message, and
 * paid drops it. settle_failed_pass forgets the recorded lookup, then emits whatever take hands
 * back.
 */
#include "app/owed_build.hpp"

#include <string>
#include <utility>

namespace qf {

void OwedBuild::owe(std::string_view champion_key, std::string_view position) {
    build_ = LiveBuild{.champion_key = std::string(champion_key),
                       .position = std::string(position),
                       .error = "the build lookup ended without an answer"};
}

boost::asio::awaitable<runtime::Next> settle_failed_pass(const shell::AppHandle& app,
                                                         LastLookup& last, OwedBuild& owed) {
    co_await forget_lookup(last);
    if (auto build = owed.take()) emit_live_build(app, std::move(*build));
    co_return runtime::Next::go_on;
}

}  // namespace qf
