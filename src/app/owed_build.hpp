#pragma once
// The build an event loop owes the page, from the moment the page expects a lookup's build (a
// lock was sent, or a reading's lookup started) until that build is sent, and what follows a
// pass of the loop that threw meanwhile.
//
//   OwedBuild owed;
//   co_await runtime::run_passes(
//       [&] { return take_status(config, owed); },
//       [&] { return settle_failed_pass(config.app, *config.last_lookup, owed); });
//
//   // in a pass:
//   owed.owe("Ahri", "middle");
//   auto build = co_await lookup_live_build(103u, *service, "Ahri", "middle", std::nullopt);
//   emit_live_build(app, std::move(build));
//   owed.paid();

#include <optional>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "app/last_lookup.hpp"
#include "app/live_build.hpp"
#include "runtime/next.hpp"
#include "shell/app_handle.hpp"

namespace qf {

class OwedBuild {
public:
    // The page now expects the build of this lookup.
    void owe(std::string_view champion_key, std::string_view position);
    // Its build was sent.
    void paid() noexcept { build_.reset(); }
    // What is owed, if anything, as the build of a lookup that ended without an answer; it is
    // no longer owed.
    std::optional<LiveBuild> take() noexcept { return std::exchange(build_, std::nullopt); }

private:
    std::optional<LiveBuild> build_;
};

// After a loop's pass that threw: the recorded lookup is forgotten, as a failed lookup's is, so
// that the next trigger tries again, and the owed build, if any, is sent with the error "the
// build lookup ended without an answer". The loop goes on.
boost::asio::awaitable<runtime::Next> settle_failed_pass(const shell::AppHandle& app,
                                                         LastLookup& last, OwedBuild& owed);

}  // namespace qf
