#include "app/status_loop.hpp"

#include "json/writer.hpp"

namespace qf {

boost::asio::awaitable<void> run_status_loop(StatusLoopConfig config) {
    while (auto status = co_await config.events.receive()) {
        config.latest->store(*status);
        json::Writer w(128);
        lcu::write_lcu_status(w, *status);
        config.app.emit("lcu:status", std::move(w).take());
    }
}

}  // namespace qf
