#include "runtime/runtime.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace qf::runtime {

namespace {

std::size_t default_threads(std::size_t requested) {
    if (requested > 0) return requested;
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options)
    : context_(static_cast<int>(default_threads(options.workers))),
      work_(context_.get_executor()),
      blocking_(default_threads(options.blocking_threads)) {
    const std::size_t count = default_threads(options.workers);
    workers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        workers_.emplace_back([this] {
            // A handler that throws must not end the worker (spawned tasks catch their own).
            for (;;) {
                try {
                    context_.run();
                    return;
                } catch (const std::exception& e) {
                    platform::log_line(fmt::format("worker caught an exception: {}", e.what()));
                } catch (...) {
                    platform::log_line("worker caught an unknown exception");
                }
            }
        });
    }
}

Runtime::~Runtime() {
    stop();
    blocking_.stop();
    blocking_.join();
}

void Runtime::stop() {
    work_.reset();
    context_.stop();
    for (auto& worker : workers_) {
        // A worker cannot join itself; the destructor (on another thread) joins it later.
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    }
}

}  // namespace qf::runtime
