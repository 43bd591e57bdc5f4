#pragma once

#include <functional>
#include <string>

// The figures the benchmark program prints as its last lines. Each group of
// benchmarks (one source file each) registers its figures with a static
// Figures::Registrar; a figure is computed from the medians of the
// benchmarks it names, after every benchmark has run.
namespace Figures {
struct Figure
{
    std::string name;    // e.g. "keystroke_ms"
    std::string target;  // e.g. "<= 3"; checked when printed; empty: no target
    std::function<double()> compute;
};

struct Registrar
{
    explicit Registrar(Figure figure);
};

// The median over repetitions of a benchmark's time per iteration, in
// milliseconds, by the benchmark's function name; NaN when it did not run.
double medianMs(const std::string &benchmark);

// Filled in by the reporter as the aggregates come in.
void recordMedian(const std::string &benchmark, double ms);

// Prints every registered figure, one a line, in the order registered.
void printAll();
}
