// The KSN parser beside two JSON parsers on the same tree: the document of ksn_bench, written as
// JSON (an element is an object of its attribute texts with its name under "[name]" and its
// children under "[children]"), parsed by rapidjson and by nlohmann::json. Parse time and the heap
// each parsed tree holds against its text, in interleaved rounds. Built only on request, where
// both sets of headers are installed: cmake --build --preset release --target ksn_json_bench
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <rapidjson/document.h>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/ksn_node.hpp"
#include "foundation/ksn_parser.hpp"
#include "interleaved_main.hpp"
#include "ksn_bench_document.hpp"

namespace {

void append_json_string(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
}

void append_json(std::string& out, const ksn::node& e) {
    out += "{\"[name]\":";
    append_json_string(out, e.name());
    for (auto a = e.begin_attr(); a != e.end_attr(); ++a) {
        out += ',';
        append_json_string(out, a->first);
        out += ':';
        append_json_string(out, a->second.str());
    }
    if (e.begin_children() != e.end_children()) {
        out += ",\"[children]\":[";
        for (auto c = e.begin_children(); c != e.end_children(); ++c) {
            if (c != e.begin_children()) out += ',';
            append_json(out, **c);
        }
        out += ']';
    }
    out += '}';
}

const std::string& json_document() {
    static const std::string text = [] {
        std::string out;
        append_json(out, *ksn::parse_ksn(ksn_bench::document()));
        return out;
    }();
    return text;
}

double least(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Blocks the allocator maps apart count too.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Runs parse once per iteration and counts the heap the last result holds, per byte of text.
template <typename Parse>
void measure(benchmark::State& state, const std::string& text, Parse parse) {
    double held = 0;
    for (auto _ : state) {
        const size_t before = heap_in_use();
        auto tree = parse(text);
        held = double(heap_in_use() - before);
        benchmark::DoNotOptimize(tree);
        // Freeing the tree is not parsing.
        state.PauseTiming();
        tree = decltype(tree)();
        state.ResumeTiming();
    }
    state.counters["text_MB"] = text.size() / 1e6;
    state.counters["tree_per_text"] = held / text.size();
}

void BM_ksn(benchmark::State& state) {
    ksn::parse_ksn(ksn_bench::document());
    measure(state, ksn_bench::document(), [](const std::string& t) { return ksn::parse_ksn(t); });
}
BENCHMARK(BM_ksn)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", least);

void BM_rapidjson(benchmark::State& state) {
    measure(state, json_document(), [](const std::string& t) {
        auto d = std::make_unique<rapidjson::Document>();
        d->Parse(t.c_str(), t.size());
        return d;
    });
}
BENCHMARK(BM_rapidjson)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", least);

void BM_nlohmann(benchmark::State& state) {
    measure(state, json_document(), [](const std::string& t) {
        return std::make_unique<nlohmann::json>(nlohmann::json::parse(t));
    });
}
BENCHMARK(BM_nlohmann)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", least);

}  // namespace

int main(int argc, char** argv) {
    return run_interleaved(argc, argv);
}
