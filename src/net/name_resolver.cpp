#include "net/name_resolver.hpp"

#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qf::net::detail {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// One request waiting for an answer; touched only on its strand, except for being listed.
struct Wait {
    explicit Wait(const asio::any_io_executor& executor)
        : signal(executor, std::chrono::steady_clock::time_point::max()) {}
    asio::steady_timer signal;  // cancelled when the answer is there
    std::optional<NameLookupResult> answer;
};

// One name being looked up, or queued for a thread.
struct Lookup {
    Lookup(std::string host, std::string port) : host(std::move(host)), port(std::move(port)) {}
    const std::string host;
    const std::string port;
    bool started = false;
    std::vector<std::shared_ptr<Wait>> waits;
};

using Key = std::pair<std::string, std::string>;

}  // namespace

struct NameResolver::Shared : std::enable_shared_from_this<Shared> {
    explicit Shared(NameLookup lookup) : lookup(std::move(lookup)) {}

    const NameLookup lookup;
    std::mutex mutex;
    std::map<Key, std::shared_ptr<Lookup>> lookups;  // started or queued, by host and port
    std::deque<std::shared_ptr<Lookup>> queued;      // waiting for a free thread
    std::size_t threads = 0;

    // Lists `wait` with the look-up of that name, starting one when there is none.
    std::expected<std::shared_ptr<Lookup>, error_code> join(const std::string& host,
                                                            const std::string& port,
                                                            const std::shared_ptr<Wait>& wait) {
        std::lock_guard lock(mutex);
        auto& slot = lookups[Key(host, port)];
        if (slot) {
            slot->waits.push_back(wait);
            return slot;
        }
        auto fresh = std::make_shared<Lookup>(host, port);
        fresh->waits.push_back(wait);
        if (threads >= max_lookup_threads) {
            queued.push_back(fresh);
            slot = fresh;
            return fresh;
        }
        try {
            std::thread(&Shared::work, shared_from_this(), fresh).detach();
        } catch (const std::system_error& e) {
            lookups.erase(Key(host, port));
            return std::unexpected(error_code(e.code().value(), boost::system::system_category()));
        }
        ++threads;
        fresh->started = true;
        slot = fresh;
        return fresh;
    }

    // Unlists `wait`; a queued look-up nobody waits for any more is dropped. A started one stays
    // listed, so the next request for that name waits for it rather than starting another.
    void leave(const std::shared_ptr<Lookup>& lookup, const std::shared_ptr<Wait>& wait) {
        std::lock_guard lock(mutex);
        std::erase(lookup->waits, wait);
        if (lookup->started || !lookup->waits.empty()) return;
        std::erase(queued, lookup);
        if (auto it = lookups.find(Key(lookup->host, lookup->port));
            it != lookups.end() && it->second == lookup)
            lookups.erase(it);
    }

    // A look-up thread: this look-up, then those queued meanwhile.
    void work(std::shared_ptr<Lookup> current) {
        while (current) {
            NameLookupResult answer = std::unexpected(error_code(asio::error::no_memory));
            try {
                answer = lookup(current->host, current->port);
            } catch (const std::bad_alloc&) {
            } catch (...) {
                // A thread of its own: whatever escaped would end the process.
                answer = std::unexpected(error_code(asio::error::no_recovery));
            }

            std::lock_guard lock(mutex);
            if (auto it = lookups.find(Key(current->host, current->port));
                it != lookups.end() && it->second == current)
                lookups.erase(it);
            // Under the lock: a wait still listed belongs to a request whose strand still runs.
            for (auto& wait : current->waits) {
                auto executor = wait->signal.get_executor();
                asio::post(executor, [wait = std::move(wait), answer] {
                    wait->answer = answer;
                    wait->signal.cancel();
                });
            }
            current->waits.clear();
            current = nullptr;
            if (!queued.empty()) {
                current = std::move(queued.front());
                queued.pop_front();
                current->started = true;
            } else {
                --threads;
            }
        }
    }
};

std::shared_ptr<NameResolver> NameResolver::system() {
    static const auto resolver = std::make_shared<NameResolver>(NameLookup(system_name_lookup));
    return resolver;
}

std::shared_ptr<NameResolver> NameResolver::of(NameLookup lookup) {
    return lookup ? std::make_shared<NameResolver>(std::move(lookup)) : system();
}

NameResolver::NameResolver(NameLookup lookup)
    : shared_(std::make_shared<Shared>(std::move(lookup))) {}

NameResolver::~NameResolver() = default;

asio::awaitable<NameLookupResult> NameResolver::resolve(std::string host, std::string port) {
    auto wait = std::make_shared<Wait>(co_await asio::this_coro::executor);
    auto lookup = shared_->join(host, port, wait);
    if (!lookup) co_return std::unexpected(lookup.error());
    // However the wait ends, the look-up no longer counts it.
    struct Leave {
        std::shared_ptr<Shared> shared;
        std::shared_ptr<Lookup> lookup;
        std::shared_ptr<Wait> wait;
        ~Leave() { shared->leave(lookup, wait); }
    } leave{shared_, *lookup, wait};

    error_code ignored;
    co_await wait->signal.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    // The answer may have reached the strand between the cancellation and the end of the wait
    // it cancelled; the cancellation wins, or the request would go on past its deadline.
    const auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
    if (!wait->answer || cancelled != asio::cancellation_type::none)
        co_return std::unexpected(error_code(asio::error::operation_aborted));
    co_return std::move(*wait->answer);
}

}  // namespace qf::net::detail
