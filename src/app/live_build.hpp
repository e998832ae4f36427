#pragma once
// Automatic build lookups of the event loops and their event, "live:build".
//
//   auto build = co_await lookup_live_build(103u, *service, "Ahri", "middle", std::nullopt);
//   if (build.error) co_await forget_lookup(*last);
//   emit_live_build(app, std::move(build));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "build_data/build_result.hpp"
#include "commands/states.hpp"
#include "json/writer.hpp"
#include "shell/app_handle.hpp"

namespace qf {

// The outcome of one automatic lookup: exactly one of `lookup` and `error` is set.
struct LiveBuild {
    std::string champion_key;
    std::string position;        // the role text handed to lookup_build
    bool inferred_role = false;  // the provider named the role; false with an error
    std::optional<BuildResult> lookup;
    std::optional<std::string> error;  // the provider error's message text
};

// Runs lookup_build and turns its outcome, success or error, into a LiveBuild; never fails.
// `champion_id` is known in champion select only.
boost::asio::awaitable<LiveBuild> lookup_live_build(std::optional<std::uint32_t> champion_id,
                                                    const BuildService& service,
                                                    std::string_view champion_key,
                                                    std::string_view position,
                                                    std::optional<std::string_view> opponent);

// {"championKey","position","inferredRole","lookup","error"}, all five always, null when absent.
void write_live_build(json::Writer& writer, const LiveBuild& build);

// Emits "live:build" to every window; a failed emit is dropped.
void emit_live_build(const shell::AppHandle& app, LiveBuild build);

}  // namespace qf
