#pragma once
// Environment variables.
//
// `env_var` reads a variable as Unicode text: unset -> nullopt; set but not valid UTF-8 ->
// nullopt as well (such a value is treated as if the variable were absent); otherwise the value,
// empty or not. `env_var_os` gives the raw bytes of a set variable (for paths, which need not be
// Unicode). Both read the process environment at the time of the call; do not change the
// environment from another thread meanwhile (POSIX getenv/setenv are not synchronised).

#include <optional>
#include <string>
#include <string_view>

namespace qf::platform {

std::optional<std::string> env_var(std::string_view name);
std::optional<std::string> env_var_os(std::string_view name);

}  // namespace qf::platform
