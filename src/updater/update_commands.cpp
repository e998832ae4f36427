/*
 * Shell command handlers for updates: check_update reports an offer as JSON, install_update claims
 * the install, checks again, installs and restarts, and open_download opens a version's download
 * page in the browser. Each one takes the Updater from the request's state and answers with err at
 * the first failure.
 */
#include "updater/update_commands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "json/quoted.hpp"
#include "json/writer.hpp"

namespace qf::updater {

// The answer is an object with version, notes (an empty string when the offer has none) and
// canInstall; the writer's size hint is 128 plus the version's and notes' lengths.
std::string write_update_info(const UpdateOffer& offer, bool can_install) {
    json::Writer w(128 + offer.version.size() + (offer.notes ? offer.notes->size() : 0));
    json::Object o(w);
    o.key("version").string(offer.version);
    o.key("notes").string(offer.notes.value_or(""));
    o.key("canInstall").boolean(can_install);
    o.end();
    return std::move(w).take();
}

boost::asio::awaitable<void> check_update(shell::Request request) {
    const auto updater = request.state<Updater>();
    if (!updater) co_return void(request.err(updater.error()));
    auto offer = co_await (*updater)->check(request.app().executor());
    if (!offer) co_return void(request.err(describe_update_error(offer.error())));
    // The check found no offer: the answer is null rather than an object.
    if (!*offer) co_return void(request.ok(nullptr));
    request.ok_json(write_update_info(**offer, (*updater)->can_install()));
}

boost::asio::awaitable<void> install_update(shell::Request request) {
    const auto state = request.state<Updater>();
    if (!state) co_return void(request.err(state.error()));
    Updater& updater = **state;
    // Checked before the claim, so an updater that cannot be used never takes it.
    if (auto usable = updater.usable(); !usable)
        co_return void(request.err(describe_update_error(usable.error())));
    // The claim stays in a local for the rest of the coroutine, across every later await.
    const auto claim = updater.claim_install();
    if (!claim) co_return void(request.err(describe_update_error(claim.error())));

    const auto executor = request.app().executor();
    // The offer installed is the one this check returns, not one the caller passes in.
    auto offer = co_await updater.check(executor);
    if (!offer) co_return void(request.err(describe_update_error(offer.error())));
    // Nothing to install: the answer is false.
    if (!*offer) co_return void(request.ok_json("false"));
    const auto blocking = request.app().blocking_executor();
    if (auto installed = co_await updater.install(executor, blocking, **offer); !installed)
        co_return void(request.err(describe_update_error(installed.error())));

    const auto& settings = updater.settings();
    if (!settings.restart)
        co_return void(
            request.err(describe_update_error({UpdateErrorKind::Restart, "no restart"})));
    if (auto restarted = settings.restart(request.app(), *settings.program_file); !restarted)
        co_return void(
            request.err(describe_update_error({UpdateErrorKind::Restart, restarted.error()})));
    // Only a test program's restart comes back; the request ends unanswered, as it would with
    // the process.
}

// The version must be nonempty and only digits and dots: "0.2.0" passes, "0.2.0-beta" and "" are
// refused. The address comes from download_address, and every error names it.
std::expected<void, std::string> open_download_for(std::string_view version,
                                                   std::string_view origin,
                                                   const OpenUrlFunction& open) {
    // Only digits and dots, so the address holds nothing a browser launcher could misread.
    const bool acceptable =
        !version.empty() && std::all_of(version.begin(), version.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (!acceptable)
        return std::unexpected(
            fmt::format("refusing to open a download for {}", json::quoted(version)));
    const auto address = download_address(origin, version);
    if (!open)
        return std::unexpected(fmt::format("could not open {}: no browser launcher", address));
    if (auto opened = open(address); !opened)
        return std::unexpected(
            fmt::format("could not open {}: {}", address, opened.error().message()));
    return {};
}

// Needs the string argument "version"; the answer is null once the launcher has opened the
// address.
void open_download(shell::Request& request) {
    const auto version = request.required_string("version");
    if (!version) return void(request.err(version.error()));
    const auto updater = request.state<Updater>();
    if (!updater) return void(request.err(updater.error()));
    const auto& settings = (*updater)->settings();
    if (auto opened = open_download_for(*version, settings.origin, settings.open_url); !opened)
        return void(request.err(opened.error()));
    request.ok(nullptr);
}

}  // namespace qf::updater
