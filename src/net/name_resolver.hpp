#pragma once
// Internal: name look-ups off the runtime. Each name being looked up has a thread of its own;
// a request for a name already being looked up waits for that look-up instead of starting one,
// and at most `max_lookup_threads` run at once (a further name waits for a free thread), so a
// name server that never answers costs one stuck thread per name, not one per request.

#include "net/name_lookup.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace qf::net::detail {

inline constexpr std::size_t max_lookup_threads = 8;

class NameResolver {
public:
    // The system's look-ups, shared by the whole process.
    static std::shared_ptr<NameResolver> system();
    // The resolver of a client given `lookup`: the system's when it is empty, else one of its own.
    static std::shared_ptr<NameResolver> of(NameLookup lookup);
    // Look-ups through `lookup`, which is not empty.
    explicit NameResolver(NameLookup lookup);
    ~NameResolver();
    NameResolver(const NameResolver&) = delete;
    NameResolver& operator=(const NameResolver&) = delete;

    // The addresses of `host`; awaited on a strand. Cancelling the awaiting coroutine ends the
    // wait at once with operation_aborted, also when the answer has reached the strand before
    // the wait could end; the look-up itself runs on, and its late answer goes to whoever waits
    // for the same name by then. A look-up function that throws answers with an error.
    boost::asio::awaitable<NameLookupResult> resolve(std::string host, std::string port);

    // What the look-up threads share with the resolver; it outlives the resolver while a
    // look-up runs.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace qf::net::detail
