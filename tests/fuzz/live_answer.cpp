// The live game answer: parsed, read, and turned into a game snapshot. The snapshot keeps every
// player of the answer, in range.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "json/value_reader.hpp"
#include "live/answer.hpp"
#include "live/snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = qf::json::parse_value(qf::fuzz::as_text(data, size));
    if (!doc) return 0;
    auto answer = qf::live::read_raw_all_game_data(*doc);
    if (!answer) {
        (void)qf::json::describe_read_error(answer.error());
        return 0;
    }
    const auto players = answer->all_players.size();
    const auto snapshot = qf::live::make_game_snapshot(std::move(*answer));
    QF_FUZZ_CHECK(snapshot.players.size() == players);
    QF_FUZZ_CHECK(!snapshot.active_index || *snapshot.active_index < players);
    for (const auto& p : snapshot.players) {
        QF_FUZZ_CHECK(p.level >= 0);
        for (const auto& item : p.items) QF_FUZZ_CHECK(item.count != 0);
    }
    return 0;
}
