// The League client's event frames and the champion select session, the way the watcher takes
// them: a frame of the session topic read as a session, and the same text read as the answer of
// the session request. A session compared twice reports nothing the second time, and every
// status it gives is written as valid JSON.

#include <cstddef>
#include <cstdint>
#include <variant>

#include "fuzz_check.hpp"
#include "json/value_reader.hpp"
#include "json/writer.hpp"
#include "lcu/champ_select.hpp"
#include "lcu/error.hpp"
#include "lcu/event_socket.hpp"
#include "lcu/session.hpp"
#include "lcu/status.hpp"

namespace {

namespace lcu = qf::lcu;

void check_written(const lcu::LcuStatus& status) {
    qf::json::Writer w;
    lcu::write_lcu_status(w, status);
    QF_FUZZ_CHECK(qf::fuzz::is_json(w.text()));
}

void interpret(const boost::json::value& value) {
    auto session = lcu::read_champ_select_session(value);
    if (!session) {
        (void)lcu::describe_lcu_error(session.error());
        return;
    }
    lcu::ChampSelectTracker tracker;
    const auto events = lcu::compare_champ_select_session(tracker, *session);
    QF_FUZZ_CHECK(!events.empty() &&
                  std::holds_alternative<lcu::ChampSelectEvent::Entered>(events.front()));
    QF_FUZZ_CHECK(events.size() <= 3);
    for (const auto& event : events) {
        if (const auto* u = std::get_if<lcu::ChampSelectEvent::Unreadable>(&event))
            check_written(lcu::LcuStatus::Unreadable{u->reason});
        if (const auto* c = std::get_if<lcu::ChampSelectEvent::CompChanged>(&event))
            check_written(lcu::LcuStatus::CompChanged{c->ally, c->enemy});
    }
    QF_FUZZ_CHECK(lcu::compare_champ_select_session(tracker, *session).empty());
    if (auto left = lcu::leave_champ_select(tracker)) check_written(*left);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qf::fuzz::as_text(data, size);
    auto frame = lcu::parse_event_frame(text);
    if (!frame) {
        (void)lcu::describe_lcu_error(frame.error());
    } else if (*frame && (*frame)->uri == lcu::session_path) {
        interpret((*frame)->data);
    }

    if (auto doc = qf::json::parse_value(text)) interpret(*doc);
    return 0;
}
