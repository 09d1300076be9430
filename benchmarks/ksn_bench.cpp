// Speed of the KSN parser and writer on a generated 5 MB document without templates, and the
// heap the parsed tree takes compared with the text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "ksn_bench_document.hpp"

namespace {

using ksn_bench::document;

// The groups of the document, each of one element and nine children.
bool whole(const ksn::const_node_ptr& tree) {
    return tree && tree->name() == "level" &&
           std::distance(tree->begin_children(), tree->end_children()) == 2000 &&
           std::distance((*tree->begin_children())->begin_children(),
                         (*tree->begin_children())->end_children()) == 9;
}

void BM_ksn_parse(benchmark::State& state) {
    const std::string& text = document();
    bool parsed = true;
    for (auto _ : state) {
        ksn::node_ptr tree = ksn::parse_ksn(text);
        // Freeing the tree is not parsing.
        state.PauseTiming();
        parsed = parsed && whole(tree);
        tree.reset();
        state.ResumeTiming();
    }
    if (!parsed) state.SkipWithError("wrong tree");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
    state.counters["text_MB"] = text.size() / 1e6;
}
BENCHMARK(BM_ksn_parse)->Unit(benchmark::kMillisecond);

void BM_ksn_write(benchmark::State& state) {
    const ksn::const_node_ptr tree = ksn::parse_ksn(document());
    size_t bytes = 0;
    // ksn::write appends to the caller's string; a reused one measures the writer, not the
    // allocator.
    std::string out;
    for (auto _ : state) {
        out.clear();
        ksn::write(tree, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    if (!whole(ksn::parse_ksn(out))) state.SkipWithError("the text written reads back otherwise");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_ksn_write)->Unit(benchmark::kMillisecond);

// One element of 100,000 attributes in reverse name order, the costliest order for a table kept
// sorted while it fills; in name order for comparison.
void BM_ksn_parse_many_attributes(benchmark::State& state) {
    const bool reverse = state.range(0) != 0;
    const int count = 100000;
    std::string text = "[doc]\n";
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "a%06d", reverse ? count - 1 - i : i);
        text += name;
        text += "=1\n";
    }
    text += "[/doc]\n";
    long attributes = count;
    for (auto _ : state) {
        ksn::node_ptr tree = ksn::parse_ksn(text);
        state.PauseTiming();
        attributes = std::distance(tree->begin_attr(), tree->end_attr());
        tree.reset();
        state.ResumeTiming();
    }
    if (attributes != count) state.SkipWithError("attributes lost");
    state.SetLabel(reverse ? "reverse order" : "name order");
}
BENCHMARK(BM_ksn_parse_many_attributes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Blocks the allocator maps apart count too.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Heap growth of holding one parsed tree; the first parse fills the process-wide name tables.
void BM_ksn_tree_memory(benchmark::State& state) {
    const std::string& text = document();
    ksn::parse_ksn(text);
    double ratio = 0;
    bool parsed = true;
    for (auto _ : state) {
        const size_t before = heap_in_use();
        ksn::const_node_ptr tree = ksn::parse_ksn(text);
        const size_t after = heap_in_use();
        ratio = double(after - before) / text.size();
        state.counters["tree_MB"] = (after - before) / 1e6;
        parsed = parsed && whole(tree);
    }
    if (!parsed) state.SkipWithError("wrong tree");
    state.counters["tree_per_text"] = ratio;
}
BENCHMARK(BM_ksn_tree_memory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
