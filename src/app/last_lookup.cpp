/*
 * Holds the key of the last automatic build lookup behind an asynchronous mutex. remember_lookup
 * replaces the key and reports whether it changed, so the caller looks up only new triples.
 * forget_lookup clears the key so the next triple always counts as new.
 */
#include "app/last_lookup.hpp"

#include <utility>

namespace qf {

boost::asio::awaitable<bool> remember_lookup(LastLookup& last, std::string_view champion_key,
                                             std::string_view position,
                                             std::optional<std::string_view> opponent) {
    // The key is built before the lock is taken, so its string copies happen outside the locked
    // region.
    std::optional<LookupKey> key(LookupKey{
        .champion_key = std::string(champion_key),
        .position = std::string(position),
        .opponent = opponent ? std::optional<std::string>(*opponent) : std::nullopt,
    });
    auto guard = co_await last.mutex_.lock();
    // An equal triple, including an equal absent opponent, returns false so no lookup starts.
    if (last.key_ == key) co_return false;
    // The guard is destroyed before `key`, so the old key is freed only after the mutex is
    // released.
    last.key_.swap(key);  // the old key goes with `key`
    co_return true;
}

boost::asio::awaitable<void> forget_lookup(LastLookup& last) {
    std::optional<LookupKey> old;
    auto guard = co_await last.mutex_.lock();
    // old is declared before the guard, so the cleared key is destroyed only after the unlock.
    last.key_.swap(old);
}

}  // namespace qf
