// Speed of the image road on the benchmark sprite sheet (512 x 512): pixel-art scaling in source
// pixels a second, a pixel formula with its count of evaluations against the sheet's distinct
// pixel values, and the heap allocations of copying a texture. Run from the repository root.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <set>

#include "allocation_counter.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/surface_formula.hpp"
#include "graphics/surface_scaling.hpp"
#include "graphics/texture.hpp"

namespace {

const char* const sheet_name = "characters/velmorin-spritesheet1.png";

graphics::surface sheet() {
    const graphics::surface s = graphics::surface_cache::get(sheet_name);
    if (s.null()) {
        std::cerr << "cannot load images/" << sheet_name << "; run from the repository root\n";
        std::exit(1);
    }
    return graphics::convert_to_gl_format(s);
}

void scale_surface(benchmark::State& state) {
    const graphics::surface s = sheet();
    graphics::surface scaled;
    for (auto _ : state) {
        scaled = graphics::scale_surface(s);
        benchmark::DoNotOptimize(scaled.get());
    }
    // Twice the size; a source pixel's block keeps its colour where it has no other neighbour
    // than itself: the top-left one of the sheet.
    if (scaled.null() || scaled->w != 2 * s->w || scaled->h != 2 * s->h ||
        *static_cast<const std::uint32_t*>(scaled->pixels) !=
            *static_cast<const std::uint32_t*>(s->pixels)) {
        state.SkipWithError("wrong scaled picture");
    }
    state.SetItemsProcessed(state.iterations() * s->w * s->h);
}
BENCHMARK(scale_surface)->Unit(benchmark::kMicrosecond);

// Every run counts its evaluations; the sheet's distinct values outside the colour key are what
// it should be.
void surface_formula(benchmark::State& state) {
    const graphics::surface original = sheet();
    std::set<std::uint32_t> distinct;
    const std::uint32_t* p = static_cast<const std::uint32_t*>(original->pixels);
    for (int i = 0; i < original->w * original->h; ++i) {
        if ((p[i] & 0x00ffffff) != (111u | 109u << 8 | 81u << 16)) distinct.insert(p[i]);
    }
    int evaluations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const graphics::surface s = graphics::convert_to_gl_format(original);
        std::cerr.setstate(std::ios::failbit);  // the run's timer report
        state.ResumeTiming();
        evaluations = graphics::run_formula(s, "rgba(b,r,g,a)");
        state.PauseTiming();
        std::cerr.clear();
        state.ResumeTiming();
    }
    if (evaluations != int(distinct.size())) state.SkipWithError("one evaluation a distinct value");
    state.counters["evaluations"] = evaluations;
    state.counters["distinct_values"] = double(distinct.size());
    state.SetItemsProcessed(state.iterations() * original->w * original->h);
}
BENCHMARK(surface_formula)->Unit(benchmark::kMicrosecond);

void texture_copy_ctor(benchmark::State& state) {
    // No GL window here, so no driver to ask about texture sizes; its report is kept quiet.
    std::cerr.setstate(std::ios::failbit);
    graphics::texture::manager manager;
    const graphics::texture t = graphics::texture::get(sheet_name);
    std::cerr.clear();
    const long before = allocations;
    for (auto _ : state) {
        graphics::texture copy(t);
        benchmark::DoNotOptimize(copy);
    }
    const long made = allocations - before;
    if (!t.valid() || made != 0) state.SkipWithError("a copy of a texture allocates");
    state.counters["allocations_per_copy"] = double(made) / double(state.iterations());
}
BENCHMARK(texture_copy_ctor);

}  // namespace

BENCHMARK_MAIN();
