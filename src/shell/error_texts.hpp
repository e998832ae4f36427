#pragma once
// The shell's own error texts, written in one place. Every text names the command and, where
// there is one, the argument or state; names that come from the page are in quoted form.

#include <string>
#include <string_view>

namespace qf::shell::texts {

// No handler took the request.
std::string unknown_command(std::string_view command);
// A required argument is absent.
std::string missing_argument(std::string_view command, std::string_view argument);
// An argument has the wrong JSON type; `expected` and `found` are type words ("a string",
// "number").
std::string wrong_argument_type(std::string_view command, std::string_view argument,
                                std::string_view expected, std::string_view found);
// The arguments of a request are not a JSON object.
std::string arguments_not_object(std::string_view command);
// A state that the command needs was never registered. Without a command (empty), the text names
// the state alone.
std::string state_not_registered(std::string_view state, std::string_view command = {});
// The window's capability does not admit the command.
std::string command_not_allowed(std::string_view command, std::string_view window);
// The command took the request but let go of it without answering.
std::string no_answer(std::string_view command);
// The command answered with text that is not one JSON value.
std::string invalid_reply(std::string_view command);

// The JSON type word used by wrong_argument_type: "null", "a boolean", "a number", "a string",
// "an array", "an object".
std::string_view kind_word(int boost_json_kind);

}  // namespace qf::shell::texts
