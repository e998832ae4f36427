/*
 * Runs the machinery both front ends share. Coroutine tasks run on worker threads that all serve
 * one io_context, and blocking work goes to a separate thread pool. Replies and events reach the
 * main thread through one mutex-guarded FIFO: post_ordered appends to it and schedules a single
 * drain through the attached Backend, and drain runs batches in order until the queue is empty.
 * make_request wraps the deliver callback in a ReplyCore, which answers at most once by posting
 * into that FIFO. shutdown stops and joins the threads, detaches the backend, drops queued
 * callbacks and clears the states before the io_context is destroyed.
 */
#include "shell/shell_core.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#include "json/writer.hpp"
#include "platform/folders.hpp"
#include "platform/log.hpp"
#include "runtime/spawn.hpp"
#include "shell/error_texts.hpp"

namespace qf::shell::detail {

namespace {

unsigned worker_count(unsigned wanted) {
    if (wanted != 0) return wanted;
    // With wanted 0 the hardware thread count is used, but never fewer than 2;
    // hardware_concurrency may report 0, which gives 2.
    return std::max(2u, std::thread::hardware_concurrency());
}

}  // namespace

ShellCore::ShellCore(CoreOptions options) : options_(std::move(options)) {
    unsigned n = worker_count(options_.workers);
    io_.emplace(static_cast<int>(n));
    // The work guard keeps run() from returning while no work is queued, so idle workers wait
    // instead of exiting.
    work_.emplace(io_->get_executor());
    // The blocking pool gets half the worker count, at least 2: 8 workers give 4, and 3 workers
    // give 2.
    blocking_.emplace(std::max(2u, n / 2));
    workers_.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        // Every thread runs the same io_context, so a handler may run on any worker.
        workers_.emplace_back([this] { io_->run(); });
    }
}

ShellCore::~ShellCore() { shutdown(); }

void ShellCore::attach(Backend* backend) {
    std::lock_guard lock(fifo_mutex_);
    backend_ = backend;
}

void ShellCore::post_ordered(std::function<void()> fn) {
    std::unique_lock lock(fifo_mutex_);
    // With no backend attached, before attach or after shutdown, the call does nothing.
    if (backend_ == nullptr) {
        lock.unlock();
        return;  // `fn` (and what it holds) is released outside the lock
    }
    fifo_.push_back(std::move(fn));
    // Only one drain is pending at a time; later posts just append, and the pending drain picks
    // them up.
    if (!drain_scheduled_) {
        drain_scheduled_ = true;
        // shared_from_this keeps the core alive until the main thread runs the drain, so the core
        // must already be owned by a shared_ptr.
        backend_->post_main([self = shared_from_this()] { self->drain(); });
    }
}

void ShellCore::drain() {
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(fifo_mutex_);
            if (fifo_.empty() || backend_ == nullptr) {
                // The flag is cleared under the same lock that finds the queue empty. A concurrent
                // post therefore either lands before the check and gets drained, or sees the flag
                // clear and schedules a new drain.
                drain_scheduled_ = false;
                return;
            }
            // The whole queue is swapped out so callbacks run without the lock. A callback may
            // then call post_ordered itself; its items run in the next pass of the loop, still in
            // order.
            batch.swap(fifo_);
        }
        for (auto& fn : batch) fn();
    }
}

void ShellCore::emit(std::string name, std::string payload_json) {
    post_ordered([this, name = std::move(name), payload = std::move(payload_json)] {
        Backend* backend;
        {
            std::lock_guard lock(fifo_mutex_);
            // The backend is read again when the callback runs, because it may have been detached
            // after the callback was queued.
            backend = backend_;
        }
        if (backend) backend->deliver_event(name, payload);
    });
}

Request ShellCore::make_request(std::string command, boost::json::object args,
                                std::function<void(const ReplyResult&)> deliver) {
    // The ReplyCore holds the ShellCore, so the core lives as long as any reply does.
    auto core = std::make_shared<ReplyCore>(shared_from_this(), command, std::move(deliver));
    return Request(std::move(command), std::move(args), Reply(std::move(core)),
                   AppHandle(shared_from_this()));
}

void ShellCore::dispatch(Request& request, const CommandHandler& handler) {
    Reply reply = request.reply();  // keeps the answer reachable after the handler moved it
    bool taken = false;
    try {
        // A null handler counts as not taking the request.
        taken = handler && handler(request);
    } catch (const std::exception& e) {
        platform::log_line(fmt::format("command {} failed: {}", reply.command(), e.what()));
        // If the handler had already answered, this error is discarded, because a ReplyCore keeps
        // only its first answer.
        reply.err(texts::no_answer(reply.command()));
        return;
    }
    if (!taken) reply.err(texts::unknown_command(reply.command()));
}

std::expected<void, std::string> ShellCore::run_setup(const Builder& builder) {
    AppHandle app(shared_from_this());
    for (const auto& plugin : builder.plugins()) {
        // Plugins are set up in registration order, skipping null entries; run_exit calls exit in
        // the reverse order.
        if (plugin) plugin->setup(app);
    }
    if (!builder.setup_hook()) return {};
    return builder.setup_hook()(app);
}

void ShellCore::run_exit(const Builder& builder) {
    const auto& plugins = builder.plugins();
    for (auto plugin = plugins.rbegin(); plugin != plugins.rend(); ++plugin) {
        if (*plugin) (*plugin)->exit();
    }
}

boost::asio::any_io_executor ShellCore::executor() {
    // After shutdown io_ is empty, and the returned executor has no target.
    if (!io_) return {};
    return io_->get_executor();
}

boost::asio::any_io_executor ShellCore::blocking_executor() {
    if (!blocking_) return {};
    return blocking_->get_executor();
}

void ShellCore::spawn(boost::asio::awaitable<void> task) {
    // Tasks spawned once shutdown has begun are dropped without running.
    if (!io_ || shut_down_.load()) return;
    // A strand per task: a task's `||` branches and cancellation must not run in parallel.
    boost::asio::co_spawn(boost::asio::make_strand(*io_), std::move(task),
                          [](std::exception_ptr error) {
                              if (error) runtime::report_task_failure(error);
                          });
}

std::expected<std::filesystem::path, std::string> ShellCore::config_dir() const {
    auto dir = platform::config_dir(options_.identifier);
    if (!dir) return std::unexpected(dir.error().message());
    return std::move(*dir);
}

std::expected<std::filesystem::path, std::string> ShellCore::resource_dir() const {
    auto dir = platform::resource_dir();
    if (!dir) return std::unexpected(dir.error().message());
    return std::move(*dir);
}

void ShellCore::restart() {
    Backend* backend;
    {
        std::lock_guard lock(fifo_mutex_);
        backend = backend_;
    }
    if (backend) backend->restart();
    // Backend::restart does not return, so _Exit is reached only with no backend; it ends the
    // process with status 0 without running destructors.
    std::_Exit(0);
}

void ShellCore::shutdown() {
    // exchange makes every later call, including the one from the destructor, return at once.
    if (shut_down_.exchange(true)) return;
    // Dropping the guard and stopping io_ makes run() return in every worker, so the joins below
    // finish.
    work_.reset();
    if (io_) io_->stop();
    if (blocking_) {
        blocking_->stop();
        blocking_->join();
    }
    for (auto& t : workers_) {
        if (!t.joinable()) continue;
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();  // the last handle went away on a worker; the front end forgot shutdown()
        } else {
            t.join();
        }
    }
    workers_.clear();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(fifo_mutex_);
        backend_ = nullptr;
        dropped.swap(fifo_);
        drain_scheduled_ = false;
    }
    // Queued callbacks are destroyed after the lock is released, because what they hold may post
    // again and that takes the same mutex. backend_ is already null, so such posts do nothing.
    dropped.clear();
    // States may own sockets and timers of the runtime (the Data Dragon client's connections), so
    // they go while it still exists; a task that still holds one releases it with its frame.
    states_.clear();
    io_.reset();  // destroys the tasks still parked in the runtime
    blocking_.reset();
}

ReplyCore::ReplyCore(std::shared_ptr<ShellCore> core, std::string command,
                     std::function<void(const ReplyResult&)> deliver)
    : core_(std::move(core)), command_(std::move(command)), deliver_(std::move(deliver)) {}

ReplyCore::~ReplyCore() {
    // Dropping the last handle of an unanswered reply still sends the no_answer text.
    if (!answered()) answer(ReplyResult::error(texts::no_answer(command_)));
}

bool ReplyCore::answer(ReplyResult result) {
    // Across threads only the first call posts; every later call returns false.
    if (answered_.exchange(true, std::memory_order_acq_rel)) return false;
    // deliver_ is moved into the posted callback, so it can be invoked at most once.
    core_->post_ordered([deliver = std::move(deliver_), result = std::move(result)] {
        if (deliver) deliver(result);
    });
    return true;
}

bool is_json_value(std::string_view text) {
    // A 4 KiB stack buffer backs the monotonic resource, which turns to the heap for larger
    // documents. The parsed value is thrown away and only the error code counts.
    unsigned char buffer[4096];
    boost::json::monotonic_resource resource(buffer, sizeof buffer);
    boost::json::parse_options options;
    // Nesting deeper than 512 levels makes the text count as invalid.
    options.max_depth = 512;
    boost::system::error_code ec;
    (void)boost::json::parse(text, ec, &resource, options);
    return !ec;
}

}  // namespace qf::shell::detail
