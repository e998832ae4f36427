#pragma once
// One page request: the command name, its arguments (a JSON object), the reply handle and the
// application it came to. Movable into a task; the reply can be given from any thread.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "shell/app_handle.hpp"
#include "shell/reply.hpp"

namespace qf::shell {

class Request {
public:
    Request(std::string command, boost::json::object args, Reply reply, AppHandle app)
        : command_(std::move(command)),
          args_(std::move(args)),
          reply_(std::move(reply)),
          app_(std::move(app)) {}

    const std::string& command() const noexcept { return command_; }
    const boost::json::object& args() const noexcept { return args_; }
    const AppHandle& app() const noexcept { return app_; }
    const Reply& reply() const noexcept { return reply_; }

    // Answering (see Reply).
    bool ok_json(std::string json_text) const { return reply_.ok_json(std::move(json_text)); }
    bool ok(const boost::json::value& value) const { return reply_.ok(value); }
    bool ok(std::nullptr_t) const { return reply_.ok(nullptr); }
    bool ok(const char*) const = delete;
    bool err(std::string_view text) const { return reply_.err(text); }

    // Argument reader. A required text: absent → texts::missing_argument; present but not a
    // string (null included) → texts::wrong_argument_type.
    std::expected<std::string, std::string> required_string(std::string_view name) const;
    // An optional text: absent or null → none; any other non-string → texts::wrong_argument_type.
    std::expected<std::optional<std::string>, std::string> optional_string(
        std::string_view name) const;

    // A registered state, or texts::state_not_registered naming the state and this command.
    template <class T>
    std::expected<std::shared_ptr<T>, std::string> state() const {
        return app_.states().get<T>(command_);
    }

private:
    std::string command_;
    boost::json::object args_;
    Reply reply_;
    AppHandle app_;
};

// The "args" member of a page request's body, taken out of it: an object, or {} when it is
// missing or null; any other value is refused with texts::arguments_not_object(command).
std::expected<boost::json::object, std::string> take_request_arguments(boost::json::object& body,
                                                                       std::string_view command);

}  // namespace qf::shell
