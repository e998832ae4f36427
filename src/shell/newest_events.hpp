#pragma once
// The newest event of each kind that a page was sent, in the order they were sent: what a page
// loaded again (after its web process ended) is told first, so that it shows what the page
// before it showed. The kinds are whatever the events are: an event's name, and for a payload
// that is a JSON object tagged by a text member "event" (a sum type) its name and that tag,
// since the newest of one tag does not stand for the others (a lock is followed by a change of
// the teams, a game by its end).
//
//   NewestEvents sent;
//   sent.record({"lcu:status", R"({"event":"locked",…})"});
//   sent.record({"lcu:status", R"({"event":"compChanged",…})"});   // both kept, in this order
//   for (const auto& e : sent.events()) { /* send again */ }

#include <optional>
#include <string>
#include <vector>

namespace qf::shell {

struct PageEvent {
    std::string name;
    std::string payload_json;
};

class NewestEvents {
public:
    // An event that was sent: it takes the place of the one of its kind, as the newest.
    void record(PageEvent event);
    // The newest of each kind, oldest first.
    std::vector<PageEvent> events() const;

private:
    struct Entry {
        PageEvent event;
        std::optional<std::string> tag;  // the payload's "event" text, when it has one
    };
    std::vector<Entry> entries_;
};

}  // namespace qf::shell
