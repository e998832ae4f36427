/*
 * Forwards each call of the application handle to the shell core it shares with its copies. An
 * empty handle fails quietly instead: emits are dropped, directories give an error text, executors
 * come back empty and spawns do nothing. A text payload must parse as one JSON value before it is
 * emitted.
 */
#include "shell/app_handle.hpp"

#include <boost/json/serialize.hpp>

#include "platform/log.hpp"
#include "shell/shell_core.hpp"

namespace qf::shell {

void AppHandle::emit(std::string_view event, std::string payload_json) const {
    if (!core_) return;
    // A payload that is not one JSON value is logged and dropped, so it never reaches the page's
    // parser.
    if (!detail::is_json_value(payload_json)) {
        platform::log_line(fmt::format("event {} dropped: its payload is not JSON", event));
        return;
    }
    core_->emit(std::string(event), std::move(payload_json));
}

void AppHandle::emit(std::string_view event, const boost::json::value& payload) const {
    if (!core_) return;
    core_->emit(std::string(event), boost::json::serialize(payload));
}

void AppHandle::restart() const {
    if (core_) core_->restart();
    // Reached when there is no core or the core's restart returns; either way the process ends
    // with status 0.
    std::_Exit(0);
}

StateRegistry& AppHandle::states() const {
    // Every empty handle shares this one registry.
    static StateRegistry none;  // an empty handle has no states
    return core_ ? core_->states() : none;
}

std::expected<std::filesystem::path, std::string> AppHandle::config_dir() const {
    if (!core_) return std::unexpected(std::string("no application"));
    return core_->config_dir();
}

std::expected<std::filesystem::path, std::string> AppHandle::resource_dir() const {
    if (!core_) return std::unexpected(std::string("no application"));
    return core_->resource_dir();
}

boost::asio::any_io_executor AppHandle::executor() const {
    return core_ ? core_->executor() : boost::asio::any_io_executor{};
}

boost::asio::any_io_executor AppHandle::blocking_executor() const {
    return core_ ? core_->blocking_executor() : boost::asio::any_io_executor{};
}

void AppHandle::spawn(boost::asio::awaitable<void> task) const {
    if (core_) core_->spawn(std::move(task));
}

}  // namespace qf::shell
