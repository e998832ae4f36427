// Building the catalogue from the real documents (English champion.json and runesReforged.json
// of 15.22.1; summoner.json exists only in Korean among the fixtures), beside boost::json::parse
// of the same three documents. Each reports documents per second ("items") and bytes per
// second; BM_BuildCatalogPerJsonParse times both in turn within one loop and reports the ratio
// of their times (below 1: building the catalogue is faster than parsing the documents alone).
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include "ddragon/build_catalog.hpp"

namespace {

using namespace qf::ddragon;

std::string read_fixture(const char* name) {
    std::ifstream in(std::string(QF_FIXTURES) + "/ddragon/" + name, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("missing fixture ") + name);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Documents {
    std::string champion = read_fixture("15.22.1_en_US/champion.json");
    std::string summoner = read_fixture("16.4.1_ko_KR/summoner.json");
    std::string runes = read_fixture("15.22.1_en_US/runesReforged.json");
    std::size_t bytes() const { return champion.size() + summoner.size() + runes.size(); }
};

const Documents& documents() {
    static const Documents d;
    return d;
}

auto build() {
    const auto& d = documents();
    return build_catalog("15.22.1", d.champion, d.summoner, d.runes);
}

void parse_all() {
    const auto& d = documents();
    benchmark::DoNotOptimize(boost::json::parse(d.champion));
    benchmark::DoNotOptimize(boost::json::parse(d.summoner));
    benchmark::DoNotOptimize(boost::json::parse(d.runes));
}

void set_counters(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 3));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documents().bytes()));
}

void BM_BuildCatalog(benchmark::State& state) {
    if (!build()) state.SkipWithError("the documents do not build");
    for (auto _ : state) benchmark::DoNotOptimize(build());
    set_counters(state);
}
BENCHMARK(BM_BuildCatalog);

void BM_JsonParse(benchmark::State& state) {
    for (auto _ : state) parse_all();
    set_counters(state);
}
BENCHMARK(BM_JsonParse);

void BM_BuildCatalogPerJsonParse(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Clock::duration building{}, parsing{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(build());
        const auto built = Clock::now();
        parse_all();
        parsing += Clock::now() - built;
        building += built - start;
    }
    state.counters["ratio"] = std::chrono::duration<double>(building).count() /
                              std::chrono::duration<double>(parsing).count();
}
BENCHMARK(BM_BuildCatalogPerJsonParse);

}  // namespace
