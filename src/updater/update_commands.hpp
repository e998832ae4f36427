#pragma once
// The page's update commands. check_update and install_update run as tasks; open_download
// answers at once. Each reads the state `updater` that the updater plugin registers.

#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "shell/request.hpp"
#include "updater/updater.hpp"

namespace qf::updater {

// null, or {"version","notes","canInstall"} for a newer version.
boost::asio::awaitable<void> check_update(shell::Request request);
// false when nothing newer is offered; when the update is installed there is no reply: the
// program restarts.
boost::asio::awaitable<void> install_update(shell::Request request);
// Argument version; null once the browser has been started.
void open_download(shell::Request& request);

// The JSON of an offer as check_update answers it.
std::string write_update_info(const UpdateOffer& offer, bool can_install);

// open_download's work: the version must be digits and dots; then the artefact's address on
// `origin` is handed to `open`.
std::expected<void, std::string> open_download_for(std::string_view version,
                                                   std::string_view origin,
                                                   const OpenUrlFunction& open);

}  // namespace qf::updater
