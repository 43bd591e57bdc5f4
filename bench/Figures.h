#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// The figures the benchmark program prints as its last lines. Each group of
// benchmarks (one source file each) registers its figures with a static
// Figures::Registrar; a figure is computed from the medians of the
// benchmarks it names, after every benchmark has run, and printed with the
// spread of its repetitions: a benchmark's fastest and slowest repetition,
// and for a ratio those of the measured side over the median of what it is
// compared with (a floor measured in the same run), or, where the floor is
// taken in turns with the figure (see Turns), the least and greatest of the
// repetitions' ratios. A figure whose benchmarks a filter left out prints
// "not run".
namespace Figures {
// A median and the least and greatest of the repetitions it is taken over;
// NaN where not known.
struct Value
{
    double median;
    double min;
    double max;
};

struct Figure
{
    std::string name;  // e.g. "scan_vs_memchr"
    std::string target;  // e.g. "<= 3"; checked when printed; empty: no target
    std::function<Value()> compute;
    // A target that depends on what was measured (e.g. a share of the
    // records), worked out when printed instead of target.
    std::function<std::string()> targetNow = nullptr;
};

struct Registrar
{
    explicit Registrar(Figure figure);
    Registrar(std::string name, std::string target, std::function<double()> compute);
};

// A benchmark's median over its repetitions of the time per iteration, in
// milliseconds, by the benchmark's function name, with its fastest and
// slowest repetition; NaN when it did not run.
Value of(const std::string &benchmark);
double medianMs(const std::string &benchmark);
// The median of samples, and their least and greatest (NaN where there
// are none).
Value spreadOf(const std::vector<double> &samples);
// a over b: the medians' ratio, and a's spread over b's median.
Value ratio(const Value &a, const Value &b);
// The same for two benchmarks by name.
Value ratioOf(const std::string &a, const std::string &b);
// The greater of two figures, by median, with its own spread.
Value worse(const Value &a, const Value &b);

// Filled in by the reporter as the aggregates come in ("median", "min",
// "max"), or by a benchmark that measures a figure of its own.
void record(const std::string &benchmark, const std::string &aggregate, double ms);
void recordMedian(const std::string &benchmark, double ms);

// A figure and its floor taken in turns within each repetition of the
// figure's benchmark, so that both see the same moment of a shared
// machine's load (run as benchmarks of their own, minutes apart, they can
// see different speeds, and their ratio with them). Each repetition adds
// the ratio of its two medians under the given name.
class Turns
{
public:
    explicit Turns(std::string name);
    ~Turns();
    Turns(const Turns &) = delete;
    Turns &operator=(const Turns &) = delete;

    void figure(double seconds) { m_figure.push_back(seconds); }
    void floor(double seconds) { m_floor.push_back(seconds); }

private:
    std::string m_name;
    std::vector<double> m_figure;
    std::vector<double> m_floor;
};
// The median of the repetitions' ratios, with the least and greatest.
Value inTurns(const std::string &name);
// The less favourable of two such figures.
Value worseInTurns(const std::string &a, const std::string &b);

// Adds the fastest and slowest repetition to a benchmark's aggregates.
void withRange(benchmark::internal::Benchmark *b);

// How most benchmarks here are run: timed by the benchmark itself in
// milliseconds, repeated 15 times, reported as median, min and max.
void timedRepeatedly(benchmark::internal::Benchmark *b);

// Prints every registered figure, one a line, in the order registered.
void printAll();
}
