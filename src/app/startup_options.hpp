#pragma once
// What the start-up hook may be given from outside: the peers' addresses, the watchers' pauses
// and the build provider's name look-ups. The defaults are the program's own values; only test
// programs change them.

#include <chrono>
#include <string>

#include "net/name_lookup.hpp"

namespace qf {

struct StartupPauses {
    // League client watcher: after a search without a usable lockfile, after a connection.
    std::chrono::milliseconds lcu_retry{5000};
    std::chrono::milliseconds lcu_reconnect{2000};
    // Live game watcher: with no game, in a game, while the player is dead.
    std::chrono::milliseconds live_no_game{10000};
    std::chrono::milliseconds live_in_game{30000};
    std::chrono::milliseconds live_dead{5000};
};

struct StartupOptions {
    std::string live_url = "https://127.0.0.1:2999";
    std::string ddragon_url = "https://ddragon.leagueoflegends.com";
    StartupPauses pauses;
    // How the build provider's client looks host names up; empty: the system's resolver.
    net::NameLookup name_lookup;
};

}  // namespace qf
