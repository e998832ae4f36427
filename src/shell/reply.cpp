/*
 * Each Reply method forwards to the shared ReplyCore. A default-made Reply has no core, so its
 * answers return false and its command is empty.
 */
#include "shell/reply.hpp"

#include <boost/json/serialize.hpp>

#include "json/writer.hpp"
#include "shell/error_texts.hpp"
#include "shell/shell_core.hpp"

namespace qf::shell {

namespace {
// Lets command() return a reference when there is no core.
const std::string no_command;
}

bool Reply::ok_json(std::string json_text) const {
    if (!core_) return false;
    // Text that is not one JSON value becomes an error answer naming the command.
    if (!detail::is_json_value(json_text)) return err(texts::invalid_reply(core_->command()));
    return core_->answer(ReplyResult{.ok = true, .json = std::move(json_text)});
}

bool Reply::ok(const boost::json::value& value) const {
    if (!core_) return false;
    return core_->answer(ReplyResult{.ok = true, .json = boost::json::serialize(value)});
}

ReplyResult ReplyResult::error(std::string_view text) {
    std::string json;
    // The error text goes out as a JSON string value.
    json::append_string(json, text);
    return {.ok = false, .json = std::move(json)};
}

bool Reply::err(std::string_view text) const {
    if (!core_) return false;
    return core_->answer(ReplyResult::error(text));
}

bool Reply::answered() const noexcept { return core_ && core_->answered(); }

const std::string& Reply::command() const noexcept { return core_ ? core_->command() : no_command; }

}  // namespace qf::shell
