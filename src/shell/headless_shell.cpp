/*
 * Drives a ShellCore from the calling program instead of from a page. Impl is the core's backend
 * and runs a Boost.Asio io_context on its own thread, which serves as the shell's main thread.
 * start posts setup there and blocks until it has a result. request and reject count a request in
 * flight, post it, and turn it into a core Request whose answer reaches replied; replied hands it
 * to on_output and wakes wait_idle once the count reaches zero.
 */
#include "shell/headless_shell.hpp"

#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "shell/shell_core.hpp"

namespace qf::shell {

struct HeadlessShell::Impl final : detail::Backend {
    Builder builder;
    Options options;
    std::shared_ptr<detail::ShellCore> core;

    boost::asio::io_context main_io{1};
    // Keeps main_io.run() from returning while nothing is queued; the destructor drops it first.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard{
        main_io.get_executor()};
    std::thread main_thread;

    std::mutex mutex;
    std::condition_variable idle;
    std::size_t in_flight = 0;

    Impl(Builder b, Options o) : builder(std::move(b)), options(std::move(o)) {
        core = std::make_shared<detail::ShellCore>(
            detail::CoreOptions{.identifier = options.identifier, .workers = options.workers});
        core->attach(this);
        main_thread = std::thread([this] { main_io.run(); });
    }

    // The loop thread is stopped and joined before core->shutdown, so no posted handler touches
    // the core while it shuts down.
    ~Impl() override {
        guard.reset();
        main_io.stop();
        if (main_thread.joinable()) main_thread.join();
        core->shutdown();
    }

    void post_main(std::function<void()> fn) override { boost::asio::post(main_io, std::move(fn)); }

    void deliver_event(const std::string& name, const std::string& payload_json) override {
        if (options.on_output) options.on_output(HeadlessEvent{name, payload_json});
    }

    [[noreturn]] void restart() override {
        if (options.on_restart) options.on_restart();
        // _Exit skips stream flushing and exit handlers, so every C stream is flushed by hand
        // first.
        std::fflush(nullptr);
        std::_Exit(0);
    }

    // Counts the request in flight and, on the main thread, makes it and hands it to `act`.
    void post_request(std::int64_t id, std::string command, boost::json::object args,
                      std::function<void(Request&)> act) {
        {
            std::lock_guard lock(mutex);
            // Counted before posting, so a wait_idle called right after request already waits for
            // it.
            ++in_flight;
        }
        boost::asio::post(main_io, [this, id, command = std::move(command), args = std::move(args),
                                    act = std::move(act)]() mutable {
            Request request =
                core->make_request(std::move(command), std::move(args),
                                   [this, id](const ReplyResult& result) { replied(id, result); });
            act(request);
        });
    }

    void replied(std::int64_t id, const ReplyResult& result) {
        // on_output runs before the count drops and outside the lock, so wait_idle returns only
        // after the reply was handed over.
        if (options.on_output) options.on_output(HeadlessReply{id, result});
        std::lock_guard lock(mutex);
        if (--in_flight == 0) idle.notify_all();
    }
};

HeadlessShell::HeadlessShell(Builder builder, Options options)
    : impl_(std::make_unique<Impl>(std::move(builder), std::move(options))) {}

HeadlessShell::~HeadlessShell() = default;

std::expected<void, std::string> HeadlessShell::start() {
    std::promise<std::expected<void, std::string>> done;
    auto result = done.get_future();
    // `done` is captured by reference, which holds because result.get() blocks until the handler
    // has set it.
    boost::asio::post(impl_->main_io, [this, &done] {
        try {
            done.set_value(impl_->core->run_setup(impl_->builder));
        } catch (const std::exception& e) {
            done.set_value(std::unexpected(std::string(e.what())));
        }
    });
    return result.get();
}

void HeadlessShell::request(std::int64_t id, std::string command, boost::json::object args) {
    impl_->post_request(id, std::move(command), std::move(args), [impl = impl_.get()](Request& r) {
        impl->core->dispatch(r, impl->builder.handler());
    });
}

void HeadlessShell::reject(std::int64_t id, std::string command, std::string text) {
    // No arguments; the request gets `text` as its error without reaching any handler.
    impl_->post_request(id, std::move(command), {},
                        [text = std::move(text)](Request& r) { r.err(text); });
}

void HeadlessShell::wait_idle() {
    std::unique_lock lock(impl_->mutex);
    impl_->idle.wait(lock, [this] { return impl_->in_flight == 0; });
}

AppHandle HeadlessShell::app() const { return AppHandle(impl_->core); }

}  // namespace qf::shell
