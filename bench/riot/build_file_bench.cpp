// Parsing local build files: the complete example file, and a large generated one with many
// alternatives (several groups, pages and sets, each with flat statistics and unlisted members).
// Reports bytes per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "build_data/riot/build_file.hpp"

namespace {

using namespace qf;

// The example file of the format, every member present (shared with the provider's tests).
const std::string complete_file = [] {
    // This runs at static initialisation. If the file does not open, the string is simply empty
    // and no error is raised here.
    std::ifstream in(QF_SOURCE_DIR "/tests/data/build_files/complete.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}();
// Option i has games 1000+i and a winRate of "0.5" followed by i's digits; for example, i=3 gives
// 0.53. The icon member is one the parser has to skip. The doubled braces are fmt's literal
// braces.
std::string group(int i) {
    return fmt::format(
        R"({{"label":"Option {}","items":[3020,6655,4645,3089,3157],"games":{},"winRate":0.5{},)"
        R"("pickRate":0.1,"banRate":0.01,"icon":{{"file":"x.png","size":[64,64]}}}})",
        i, 1000 + i, i);
}

std::string large_file() {
    std::string groups;
    // Only entries after the first get a leading comma, so each list is valid JSON.
    for (int i = 0; i < 10; ++i) groups += (i ? "," : "") + group(i);
    std::string pages;
    for (int i = 0; i < 10; ++i)
        pages += fmt::format(
            R"({}{{"label":"Page {}","primaryStyle":8100,"secondaryStyle":8200,)"
            R"("primary":[8112,8139,8138,8135],"secondary":[8226,8210],"shards":[5008,5008,5001],)"
            R"("games":{},"winRate":0.519,"notes":"keystone first"}})",
            i ? "," : "", i, 4000 + i);
    std::string sets;
    for (int i = 0; i < 10; ++i)
        sets += fmt::format(R"({}{{"spells":[4,14],"games":{},"winRate":0.511}})", i ? "," : "",
                            5000 + i);
    // Positional argument {0} reuses the same ten groups in all four item lists, so each list
    // holds ten groups.
    return fmt::format(
        R"({{"schemaVersion":1,"champion":{{"key":"Ahri","name":"Ahri","id":103}},"role":"middle",)"
        R"("patch":"16.17.1","region":"global","tier":"Diamond","updatedAt":"2025-06-18",)"
        R"("stats":{{"games":5400,"winRate":0.512,"pickRate":0.094,"banRate":0.031}},)"
        R"("items":{{"starters":[{0}],"boots":[{0}],"core":[{0}],"situational":[{0}]}},)"
        R"("runes":[{1}],"summoners":[{2}],)"
        R"("skills":{{"priority":["Q","W","E"],"order":["Q","W","E","Q","Q","R","Q","W","Q","W","R","W","W","E","E","R","E","E"]}}}})",
        groups, pages, sets);
}

void parse(benchmark::State& state, std::string_view text) {
    // The text is parsed once untimed as a check; if it fails, the benchmark is skipped instead of
    // timing an error path.
    if (!parse_build_file(text)) state.SkipWithError("the file does not parse");
    for (auto _ : state) {
        auto file = parse_build_file(text);
        benchmark::DoNotOptimize(file);
    }
    // Input bytes times iterations gives a rate of parsed bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseCompleteFile(benchmark::State& state) { parse(state, complete_file); }
BENCHMARK(BM_ParseCompleteFile);

void BM_ParseLargeFile(benchmark::State& state) {
    // The static text is generated once, outside any timing, and kept across runs.
    static const std::string text = large_file();
    parse(state, text);
}
BENCHMARK(BM_ParseLargeFile);

}  // namespace
