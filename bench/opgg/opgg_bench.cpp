// Decoding the real OP.GG tool answers from their payload notation and mapping them into
// builds, beside boost::json::parse of the same data written as JSON. Each benchmark reports
// answers per second ("items") and bytes of its own input per second; the JSON form of an
// answer is longer than its notation, so compare answers per second. BM_DecodeManyClasses
// sets a payload of 100,000 class declarations beside a plain one of the same size.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <boost/json.hpp>

#include "build_data/opgg/map.hpp"
#include "build_data/opgg/payload.hpp"

namespace {

using namespace qf;

std::string read_fixture(const char* name) {
    std::string path = QF_FIXTURES;
    path += "/opgg/";
    path += name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Answer {
    const char* fixture;
    BuildRequest request;
};

const Answer answers[] = {
    {"opgg_analysis_jinx_aram_2026-10-18.txt", {.champion_key = "Jinx", .role = Role::bottom}},
    {"opgg_analysis_wukong_jungle.txt", {.champion_key = "MonkeyKing", .role = Role::jungle}},
    {"opgg_synergies_wukong_support.txt", {.champion_key = "MonkeyKing", .role = Role::utility}},
};

const std::string& notation(std::size_t i) {
    static const std::string texts[] = {read_fixture(answers[0].fixture),
                                        read_fixture(answers[1].fixture),
                                        read_fixture(answers[2].fixture)};
    return texts[i];
}

const std::string& as_json(std::size_t i) {
    static const auto texts = [] {
        std::array<std::string, 3> out;
        for (std::size_t k = 0; k < out.size(); ++k) {
            auto value = opgg::decode_payload(notation(k));
            if (!value) throw std::runtime_error("fixture does not decode");
            out[k] = boost::json::serialize(*value);
        }
        return out;
    }();
    return texts[i];
}

void set_counters(benchmark::State& state, std::size_t bytes) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_DecodePayload(benchmark::State& state) {
    const auto i = static_cast<std::size_t>(state.range(0));
    const auto& text = notation(i);
    for (auto _ : state) benchmark::DoNotOptimize(opgg::decode_payload(text));
    set_counters(state, text.size());
    state.SetLabel(answers[i].fixture);
}

void BM_DecodeAndMap(benchmark::State& state) {
    const auto i = static_cast<std::size_t>(state.range(0));
    const auto& text = notation(i);
    for (auto _ : state) {
        auto value = opgg::decode_payload(text);
        benchmark::DoNotOptimize(opgg::map_opgg_analysis(answers[i].request, *value, "OP.GG"));
    }
    set_counters(state, text.size());
    state.SetLabel(answers[i].fixture);
}

// A payload declaring 100,000 classes, each called once, beside a plain list of texts of the
// same size: a class lookup that grew with the number of classes would show here.
const std::string& many_classes() {
    static const std::string text = [] {
        constexpr int count = 100'000;
        std::string out;
        for (int i = 0; i < count; ++i) out += fmt::format("class C{}: a, b\n", i);
        out += '[';
        for (int i = 0; i < count; ++i) out += fmt::format("C{}({}, 2), ", count - 1 - i, i);
        out += ']';
        return out;
    }();
    return text;
}

const std::string& plain_of_many_classes_size() {
    static const std::string text = [] {
        std::string out = "[";
        while (out.size() + 12 < many_classes().size()) out += "\"abcdefgh\", ";
        out += ']';
        return out;
    }();
    return text;
}

void BM_DecodeManyClasses(benchmark::State& state) {
    const auto& text = state.range(0) == 0 ? many_classes() : plain_of_many_classes_size();
    for (auto _ : state) benchmark::DoNotOptimize(opgg::decode_payload(text));
    set_counters(state, text.size());
    state.SetLabel(state.range(0) == 0 ? "100000 classes" : "plain, same size");
}

void BM_JsonParse(benchmark::State& state) {
    const auto i = static_cast<std::size_t>(state.range(0));
    const auto& text = as_json(i);
    for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(text));
    set_counters(state, text.size());
    state.SetLabel(answers[i].fixture);
}

void BM_JsonParseAndMap(benchmark::State& state) {
    const auto i = static_cast<std::size_t>(state.range(0));
    const auto& text = as_json(i);
    for (auto _ : state) {
        auto value = boost::json::parse(text);
        benchmark::DoNotOptimize(opgg::map_opgg_analysis(answers[i].request, value, "OP.GG"));
    }
    set_counters(state, text.size());
    state.SetLabel(answers[i].fixture);
}

BENCHMARK(BM_DecodePayload)->DenseRange(0, 2);
BENCHMARK(BM_DecodeAndMap)->DenseRange(0, 2);
BENCHMARK(BM_DecodeManyClasses)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->DenseRange(0, 2);
BENCHMARK(BM_JsonParseAndMap)->DenseRange(0, 2);

}  // namespace
