#pragma once
// The reply handle of one page request: answers once, from any thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace qf::shell {

// What a request was answered with: `json` is the success value as JSON text, or the error
// value (for every error the shell and the program produce: a JSON string).
struct ReplyResult {
    bool ok = false;
    std::string json;

    friend bool operator==(const ReplyResult&, const ReplyResult&) = default;

    // An error answer with `text` as its JSON string.
    static ReplyResult error(std::string_view text);
};

namespace detail {
class ReplyCore;
}

// Copyable; all copies share one answer. The first answer wins, later ones return false and are
// dropped. Answers travel to the main thread in the same FIFO as emitted events, so the page sees
// replies and events in the order they were produced. A request that every holder lets go of
// unanswered is answered with texts::no_answer, so the page's call never hangs.
class Reply {
public:
    Reply() = default;
    explicit Reply(std::shared_ptr<detail::ReplyCore> core) : core_(std::move(core)) {}

    // Success with a JSON text (e.g. from json::Writer). Text that is not one JSON value turns
    // into the error texts::invalid_reply.
    bool ok_json(std::string json_text) const;
    // Success with a value; serialised by Boost.JSON (prefer ok_json for floats, whose layout
    // the program's writer fixes).
    bool ok(const boost::json::value& value) const;
    bool ok(std::nullptr_t) const { return ok_json("null"); }
    bool ok(const char*) const = delete;  // ok_json("...") or ok(json::string(...)): say which
    // Error with a text, sent as a JSON string.
    bool err(std::string_view text) const;

    bool answered() const noexcept;
    bool valid() const noexcept { return core_ != nullptr; }
    const std::string& command() const noexcept;

private:
    std::shared_ptr<detail::ReplyCore> core_;
};

}  // namespace qf::shell
