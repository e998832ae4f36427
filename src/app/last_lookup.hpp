#pragma once
// The record of the last automatic build lookup, shared by the champion-select loop and the
// game-state loop. The game-state loop skips a triple equal to the one recorded last, whichever
// loop recorded it.
//
//   auto last = std::make_shared<LastLookup>();
//   if (co_await remember_lookup(*last, "Ahri", "middle", std::nullopt)) { /* look it up */ }
//   co_await forget_lookup(*last);   // after a failed lookup: the next trigger tries again

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "runtime/async_mutex.hpp"

namespace qf {

struct LookupKey {
    std::string champion_key;
    std::string position;  // the role text handed to lookup_build, as the loop formed it
    std::optional<std::string> opponent;

    // Byte for byte; an absent opponent never equals a present one, not even an empty one.
    friend bool operator==(const LookupKey&, const LookupKey&) = default;
};

// An async lock around the optional key. It is held only to compare and store, never across a
// lookup, so neither loop waits for the other's lookup.
class LastLookup {
public:
    LastLookup() = default;
    LastLookup(const LastLookup&) = delete;
    LastLookup& operator=(const LastLookup&) = delete;

private:
    friend boost::asio::awaitable<bool> remember_lookup(LastLookup&, std::string_view,
                                                        std::string_view,
                                                        std::optional<std::string_view>);
    friend boost::asio::awaitable<void> forget_lookup(LastLookup&);

    runtime::AsyncMutex mutex_;
    std::optional<LookupKey> key_;
};

// True when the triple differs from the recorded one (or nothing is recorded) and is now
// recorded; false when it equals the recorded one.
boost::asio::awaitable<bool> remember_lookup(LastLookup& last, std::string_view champion_key,
                                             std::string_view position,
                                             std::optional<std::string_view> opponent);

// Empties the record.
boost::asio::awaitable<void> forget_lookup(LastLookup& last);

}  // namespace qf
