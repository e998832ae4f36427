/*
 * Turns an LcuStatus into its JSON event and sends statuses on the events queue. write_lcu_status
 * opens one object and writes "event" from lcu_status_event_name. std::visit then adds the fields
 * of the active alternative, and kinds without fields match the catch-all so they write only the
 * event.
 */
#include "lcu/status.hpp"

#include "build_data/build_result_json.hpp"

namespace qf::lcu {

namespace {

// Merges the lambdas into one visitor whose call operators overload on the alternative type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string_view lcu_status_event_name(LcuStatus::Kind kind) noexcept {
    switch (kind) {
        case LcuStatus::Kind::ClientOffline:
            return "clientOffline";
        case LcuStatus::Kind::LockfileUnreadable:
            return "lockfileUnreadable";
        case LcuStatus::Kind::ClientConnected:
            return "clientConnected";
        case LcuStatus::Kind::Entered:
            return "entered";
        case LcuStatus::Kind::Locked:
            return "locked";
        case LcuStatus::Kind::CompChanged:
            return "compChanged";
        case LcuStatus::Kind::Unreadable:
            return "unreadable";
        case LcuStatus::Kind::Left:
            return "left";
    }
    // Reached only for a value outside the eight enumerators, since every enumerator has its own
    // case.
    return "";
}

void write_lcu_status(json::Writer& writer, const LcuStatus& status) {
    json::Object object(writer);
    write_tag(object, "event", lcu_status_event_name(status.kind()));
    std::visit(Overloaded{
                   [&](const LcuStatus::ClientOffline& s) {
                       auto& w = object.key("searched");
                       json::Array paths(w);
                       // Each searched path becomes one string element, in search order.
                       for (const auto& path : s.searched) paths.next().string(path);
                       paths.end();
                   },
                   [&](const LcuStatus::LockfileUnreadable& s) {
                       write_tag(object, "path", s.path);
                       write_tag(object, "detail", s.detail);
                   },
                   [&](const LcuStatus::Locked& s) {
                       // The champion id is written as an unsigned number, widened from its 32-bit
                       // field.
                       object.key("championId").u64(s.champion_id);
                       write_tag(object, "championKey", s.champion_key);
                       write_tag(object, "assignedPosition", s.assigned_position);
                   },
                   [&](const LcuStatus::CompChanged& s) {
                       write_id_list(object, "ally", s.ally);
                       write_id_list(object, "enemy", s.enemy);
                   },
                   [&](const LcuStatus::Unreadable& s) { write_tag(object, "reason", s.reason); },
                   [](const auto&) {},
               },
               status.value);
    // The object is closed explicitly after the visit, so its fields follow "event" in one object.
    object.end();
}

// A plain copy of the variant: texts and lists are copied, while Unreadable's string_view still
// refers to the same fixed text.
LcuStatus clone_lcu_status(const LcuStatus& status) { return status; }

boost::asio::awaitable<runtime::Delivery> send_lcu_event(LcuEvents& events, LcuStatus status) {
    auto sent = co_await events.send(std::move(status));
    // Any failed send counts as receiver_gone, so callers treat a closed queue and a cancelled
    // wait alike.
    co_return sent ? runtime::Delivery::delivered : runtime::Delivery::receiver_gone;
}

}  // namespace qf::lcu
