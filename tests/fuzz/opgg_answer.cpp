// The OP.GG answer readers and mapping: an answer as JSON, else in the payload notation, else
// as plain text, mapped as both tools' answer; every build that comes out must be written as
// valid JSON.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "build_data/build_result_json.hpp"
#include "build_data/opgg/map.hpp"
#include "build_data/opgg/payload.hpp"
#include "build_data/opgg/readers.hpp"
#include "fuzz_check.hpp"
#include "json/value_reader.hpp"
#include "json/writer.hpp"
#include "text/utf8.hpp"

namespace {

void check_written(const qf::BuildResult& result) {
    qf::json::Writer w;
    qf::write_build_result(w, result);
    QF_FUZZ_CHECK(qf::fuzz::is_json(w.text()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qf::fuzz::as_text(data, size);
    boost::json::value answer;
    if (auto doc = qf::json::parse_value(text)) {
        answer = std::move(*doc);
    } else if (auto decoded = qf::opgg::decode_payload(text)) {
        answer = std::move(*decoded);
    } else {
        // A text answer reaches the mapping as a JSON string, so always as valid UTF-8.
        answer = boost::json::string(qf::text::decode_lossy(text));
    }

    qf::BuildRequest request;
    request.champion_key = "MonkeyKing";
    request.champion_name = "Wukong";
    request.opponent = "Ahri";
    request.role = qf::Role::jungle;

    check_written(qf::opgg::map_opgg_analysis(request, answer, "OP.GG"));
    if (auto build = qf::opgg::map_opgg_matchup(request, answer, "OP.GG"))
        check_written(qf::BuildResult::found(std::move(*build)));

    // The record readers on their own, at the top of the answer.
    (void)qf::opgg::opgg_stats(answer);
    (void)qf::opgg::opgg_item_groups(answer);
    (void)qf::opgg::opgg_item_group(&answer);
    (void)qf::opgg::opgg_summoner_set(&answer);
    (void)qf::opgg::opgg_rune_page(&answer);
    (void)qf::opgg::opgg_skill_plan(answer);
    (void)qf::opgg::opgg_patch(answer);
    return 0;
}
