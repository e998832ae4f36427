#pragma once
// LcuStatus: one reading of where the local League client stands, as the watcher sees it, and
// the queue it travels on to the champion-select loop.
//
//   LcuStatus s = LcuStatus::Locked{103, "Ahri", "middle"};
//   json::Writer w;
//   write_lcu_status(w, s);   // {"event":"locked","championId":103,...}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "json/writer.hpp"
#include "runtime/channel.hpp"
#include "runtime/delivery.hpp"

namespace qf::lcu {

struct LcuStatus {
    // No lockfile was found; every candidate looked at, as display text, in search order.
    struct ClientOffline {
        std::vector<std::string> searched;
        friend bool operator==(const ClientOffline&, const ClientOffline&) = default;
    };
    // A lockfile exists but reading it failed.
    struct LockfileUnreadable {
        std::string path;
        std::string detail;
        friend bool operator==(const LockfileUnreadable&, const LockfileUnreadable&) = default;
    };
    // The event socket is open and subscribed.
    struct ClientConnected {
        friend bool operator==(const ClientConnected&, const ClientConnected&) = default;
    };
    struct Entered {
        friend bool operator==(const Entered&, const Entered&) = default;
    };
    struct Locked {
        std::uint32_t champion_id = 0;
        std::string champion_key;
        std::string assigned_position;
        friend bool operator==(const Locked&, const Locked&) = default;
    };
    struct CompChanged {
        std::vector<std::uint32_t> ally;
        std::vector<std::uint32_t> enemy;
        friend bool operator==(const CompChanged&, const CompChanged&) = default;
    };
    // The reason is one of the fixed texts of the interpretation; copies share it.
    struct Unreadable {
        std::string_view reason;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct Left {
        friend bool operator==(const Left&, const Left&) = default;
    };

    enum class Kind : std::uint8_t {
        ClientOffline,
        LockfileUnreadable,
        ClientConnected,
        Entered,
        Locked,
        CompChanged,
        Unreadable,
        Left,
    };

    using Value = std::variant<ClientOffline, LockfileUnreadable, ClientConnected, Entered, Locked,
                               CompChanged, Unreadable, Left>;

    template <class Alternative>
    requires std::is_constructible_v<Value, Alternative&&> LcuStatus(Alternative&& alternative)
        : value(std::forward<Alternative>(alternative)) {}

    Kind kind() const noexcept { return static_cast<Kind>(value.index()); }

    // Same kind and every field equal: texts byte for byte, lists position by position.
    friend bool operator==(const LcuStatus&, const LcuStatus&) = default;

    Value value;
};

// The kind's name as written in "event": "clientOffline", "locked", ...
std::string_view lcu_status_event_name(LcuStatus::Kind kind) noexcept;

// Appends the status as one compact JSON object: "event" first, then the kind's fields.
void write_lcu_status(json::Writer& writer, const LcuStatus& status);

// A deep copy (texts and lists copied; the fixed reason text shared).
LcuStatus clone_lcu_status(const LcuStatus& status);

// The sending side of `lcu_events`, the bounded queue (16) to the champion-select loop.
using LcuEvents = runtime::Sender<LcuStatus>;
inline constexpr std::size_t lcu_events_capacity = 16;

// One send, waiting while the queue is full; receiver_gone also when the wait was cancelled.
boost::asio::awaitable<runtime::Delivery> send_lcu_event(LcuEvents& events, LcuStatus status);

}  // namespace qf::lcu
