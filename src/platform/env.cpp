#include "platform/env.hpp"

#include <cstdlib>

#include "platform/file.hpp"
#include "text/utf8.hpp"

namespace qf::platform {

std::optional<std::string> env_var_os(std::string_view name) {
    // A name with '=' or NUL can never be set; getenv would misread it.
    if (name.empty() || name.find('=') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> env_var(std::string_view name) {
    auto value = env_var_os(name);
    if (!value || !text::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace qf::platform
