/*
 * Keeps one entry per kind, where a kind is the event name plus the payload's "event" tag. record
 * drops the older entry of that kind and appends the new one, so entries stay in send order.
 */
#include "shell/newest_events.hpp"

#include <algorithm>

#include <boost/json/parse.hpp>

namespace qf::shell {

namespace {

// The text of the payload's member "event", when the payload is an object that has one.
std::optional<std::string> tag_of(const std::string& payload_json) {
    boost::system::error_code ec;
    const auto payload = boost::json::parse(payload_json, ec);
    const auto* object = ec ? nullptr : payload.if_object();
    const auto* tag = object ? object->if_contains("event") : nullptr;
    // Unparsable payloads, non-objects, and payloads whose tag is missing or is not a string all
    // give nullopt, so they share one kind per name.
    if (!tag || !tag->is_string()) return std::nullopt;
    return std::string(tag->get_string());
}

}  // namespace

void NewestEvents::record(PageEvent event) {
    auto tag = tag_of(event.payload_json);
    // Two nullopt tags compare equal.
    std::erase_if(entries_,
                  [&](const Entry& e) { return e.event.name == event.name && e.tag == tag; });
    entries_.push_back({std::move(event), std::move(tag)});
}

std::vector<PageEvent> NewestEvents::events() const {
    std::vector<PageEvent> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.event);
    return out;
}

}  // namespace qf::shell
