#include "live/watcher.hpp"

namespace qf::live {

std::string_view trim_base_url(std::string_view base) noexcept {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return base;
}

boost::asio::awaitable<void> run_live_watcher(LiveWatcherConfig) { co_return; }

}  // namespace qf::live
