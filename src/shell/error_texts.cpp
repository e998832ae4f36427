/*
 * Builds the shell's error texts with fmt. Command, argument, state and window names go through
 * json::quoted. kind_word maps a Boost.JSON kind to the type word that wrong_argument_type puts in
 * unquoted.
 */
#include "shell/error_texts.hpp"

#include <fmt/format.h>
#include <boost/json/kind.hpp>

#include "json/quoted.hpp"

namespace qf::shell::texts {

using json::quoted;

std::string unknown_command(std::string_view command) {
    return fmt::format("command {} not found", quoted(command));
}

std::string missing_argument(std::string_view command, std::string_view argument) {
    return fmt::format("command {} is missing the required argument {}", quoted(command),
                       quoted(argument));
}

std::string wrong_argument_type(std::string_view command, std::string_view argument,
                                std::string_view expected, std::string_view found) {
    // `found` comes before the argument and neither type word is quoted. For example, command
    // open, argument path, expected "a string" and found "a number" give: command (open, quoted)
    // got a number for the argument (path, quoted), expected a string.
    return fmt::format("command {} got {} for the argument {}, expected {}", quoted(command), found,
                       quoted(argument), expected);
}

std::string arguments_not_object(std::string_view command) {
    return fmt::format("command {} needs its arguments as a JSON object", quoted(command));
}

std::string state_not_registered(std::string_view state, std::string_view command) {
    // An empty command selects the shorter text, which leaves out the parenthesis naming a
    // command.
    if (command.empty()) return fmt::format("state {} is not registered", quoted(state));
    return fmt::format("state {} is not registered (needed by command {})", quoted(state),
                       quoted(command));
}

std::string command_not_allowed(std::string_view command, std::string_view window) {
    return fmt::format("command {} is not allowed in window {}", quoted(command), quoted(window));
}

std::string no_answer(std::string_view command) {
    return fmt::format("command {} ended without an answer", quoted(command));
}

std::string invalid_reply(std::string_view command) {
    return fmt::format("command {} answered with text that is not JSON", quoted(command));
}

std::string_view kind_word(int boost_json_kind) {
    // The int is cast back to the enum, so callers pass the kind as a plain number.
    switch (static_cast<boost::json::kind>(boost_json_kind)) {
        case boost::json::kind::null:
            return "null";
        case boost::json::kind::bool_:
            return "a boolean";
        case boost::json::kind::int64:
        case boost::json::kind::uint64:
        // int64, uint64 and double all read "a number", so the text never tells an integer from a
        // fraction.
        case boost::json::kind::double_:
            return "a number";
        case boost::json::kind::string:
            return "a string";
        case boost::json::kind::array:
            return "an array";
        case boost::json::kind::object:
            return "an object";
    }
    // Any value outside the named kinds falls through to this generic word.
    return "a value";
}

}  // namespace qf::shell::texts
