/*
 * Reads typed string arguments from a request's JSON object, and takes the "args" member out of a
 * request body. Each failure becomes a ready error text that names the command.
 */
#include "shell/request.hpp"

#include "shell/error_texts.hpp"

namespace qf::shell {

std::expected<std::string, std::string> Request::required_string(std::string_view name) const {
    auto it = args_.find(name);
    // Absence is checked before type, so a missing key gets the missing-argument text and not a
    // type complaint.
    if (it == args_.end()) return std::unexpected(texts::missing_argument(command_, name));
    if (!it->value().is_string()) {
        return std::unexpected(texts::wrong_argument_type(
            command_, name, "a string", texts::kind_word(static_cast<int>(it->value().kind()))));
    }
    const auto& s = it->value().get_string();
    // Built from data and size, so embedded NUL bytes are kept.
    return std::string(s.data(), s.size());
}

std::expected<std::optional<std::string>, std::string> Request::optional_string(
    std::string_view name) const {
    auto it = args_.find(name);
    // Null counts as absent here; in required_string, null is a wrong type.
    if (it == args_.end() || it->value().is_null()) return std::optional<std::string>{};
    if (!it->value().is_string()) {
        return std::unexpected(
            texts::wrong_argument_type(command_, name, "a string or null",
                                       texts::kind_word(static_cast<int>(it->value().kind()))));
    }
    const auto& s = it->value().get_string();
    return std::optional<std::string>(std::string(s.data(), s.size()));
}

std::expected<boost::json::object, std::string> take_request_arguments(boost::json::object& body,
                                                                       std::string_view command) {
    auto* args = body.if_contains("args");
    if (!args || args->is_null()) return boost::json::object{};
    // The object is moved out of the body instead of copied, which leaves the body's "args" member
    // moved-from.
    if (auto* object = args->if_object()) return std::move(*object);
    return std::unexpected(texts::arguments_not_object(command));
}

}  // namespace qf::shell
