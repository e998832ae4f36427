// The Data Dragon documents: versions.json, and the input read as each of champion.json,
// summoner.json and runesReforged.json, then built into a catalogue with the other two left
// empty. A catalogue must be written as valid JSON, its champions in ascending order of name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ddragon/build_catalog.hpp"
#include "ddragon/catalog_json.hpp"
#include "ddragon/documents.hpp"
#include "ddragon/error.hpp"
#include "ddragon/load.hpp"
#include "fuzz_check.hpp"
#include "json/read_error.hpp"
#include "json/writer.hpp"
#include "text/decimal.hpp"

namespace {

namespace dd = qf::ddragon;

constexpr std::string_view no_champions = R"({"data":{}})";
constexpr std::string_view no_spells = R"({"data":{}})";
constexpr std::string_view no_runes = "[]";

void build(std::string_view champions, std::string_view spells, std::string_view runes) {
    auto catalog = dd::build_catalog("16.17.1", champions, spells, runes);
    if (!catalog) {
        (void)dd::describe_ddragon_error(catalog.error());
        return;
    }
    for (std::size_t i = 1; i < catalog->champions.size(); ++i)
        QF_FUZZ_CHECK(catalog->champions[i - 1].name <= catalog->champions[i].name);
    qf::json::Writer w;
    dd::write_catalog(w, *catalog);
    QF_FUZZ_CHECK(qf::fuzz::is_json(w.text()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qf::fuzz::as_text(data, size);

    if (auto version = dd::first_version(text); !version)
        (void)dd::describe_ddragon_error(version.error());

    if (dd::read_champion_file(text)) build(text, no_spells, no_runes);
    if (dd::read_summoner_file(text)) build(no_champions, text, no_runes);
    if (dd::read_rune_styles(text)) build(no_champions, no_spells, text);
    (void)qf::text::parse_u32(text);
    return 0;
}
