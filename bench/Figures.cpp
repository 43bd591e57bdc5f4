/*
 * Keeps three function-local stores: the registered figures, the aggregates by benchmark and
 * statistic name, and the ratios that Turns objects leave behind. Registrars fill the first during
 * static initialisation, while the other two grow as benchmarks run. Nothing is computed until
 * printAll calls each figure's function, so it has to come after the last record and the last
 * Turns destructor. A missing result travels as NaN through the lookups and divisions and comes
 * out as "not run".
 */
#include "Figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {
// Registrars in other source files run during static initialisation, whose order across files is
// not fixed; a local static is built on first use, so the list exists whichever comes first.
std::vector<Figures::Figure> &figures()
{
    static std::vector<Figures::Figure> list;
    return list;
}

std::map<std::string, std::map<std::string, double>> &aggregates()
{
    static std::map<std::string, std::map<std::string, double>> byName;
    return byName;
}

// A target is two characters of comparison and then a number: "<= 5" leaves " 5", and stod skips
// the blank. Text with neither prefix counts as met.
bool meets(double value, const std::string &target)
{
    if (std::isnan(value))
        return false;
    if (target.rfind("<=", 0) == 0)
        return value <= std::stod(target.substr(2));
    if (target.rfind(">=", 0) == 0)
        return value >= std::stod(target.substr(2));
    return true;
}

double aggregate(const std::string &benchmark, const std::string &name)
{
    // find rather than [], so that asking for a benchmark that did not run adds no empty entry.
    const auto it = aggregates().find(benchmark);
    if (it == aggregates().end())
        return std::nan("");
    const auto value = it->second.find(name);
    return value == it->second.end() ? std::nan("") : value->second;
}

std::map<std::string, std::vector<double>> &turnRatios()
{
    static std::map<std::string, std::vector<double>> byName;
    return byName;
}

// Takes a copy because nth_element reorders it. For {4, 1, 3, 2} middle is index 2 and receives 3;
// the greatest value before it is 2, giving 2.5.
double medianOf(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    const auto middle = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    if (v.size() % 2 == 1)
        return *middle;
    return (*middle + *std::max_element(v.begin(), middle)) / 2;
}

double least(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

double greatest(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}
}

namespace Figures {
Registrar::Registrar(Figure figure)
{
    figures().push_back(std::move(figure));
}

Registrar::Registrar(std::string name, std::string target, std::function<double()> compute)
    : Registrar(Figure{std::move(name), std::move(target), [compute] {
                           // With no range known, printAll leaves out the brackets.
                           return Value{compute(), std::nan(""), std::nan("")};
                       }})
{
}

Value of(const std::string &benchmark)
{
    return {aggregate(benchmark, "median"), aggregate(benchmark, "min"), aggregate(benchmark, "max")};
}

double medianMs(const std::string &benchmark)
{
    return aggregate(benchmark, "median");
}

Value spreadOf(const std::vector<double> &samples)
{
    if (samples.empty())
        return {std::nan(""), std::nan(""), std::nan("")};
    return {medianOf(samples), least(samples), greatest(samples)};
}

// With a = {6, 5, 8} and a median of 2 for b the result is {3, 2.5, 4}; b's own spread does not
// enter.
Value ratio(const Value &a, const Value &b)
{
    return {a.median / b.median, a.min / b.median, a.max / b.median};
}

Value ratioOf(const std::string &a, const std::string &b)
{
    return ratio(of(a), of(b));
}

Value worse(const Value &a, const Value &b)
{
    // Comparisons with NaN are false, so without this test a missing a would be hidden behind b.
    if (std::isnan(a.median))
        return a;
    if (std::isnan(b.median))
        return b;
    return a.median >= b.median ? a : b;
}

Turns::Turns(std::string name)
    : m_name(std::move(name))
{
}

Turns::~Turns()
{
    // A repetition that stopped before it took both sides adds nothing.
    if (m_figure.empty() || m_floor.empty())
        return;
    turnRatios()[m_name].push_back(medianOf(m_figure) / medianOf(m_floor));
}

Value inTurns(const std::string &name)
{
    const auto it = turnRatios().find(name);
    return spreadOf(it == turnRatios().end() ? std::vector<double>() : it->second);
}

Value worseInTurns(const std::string &a, const std::string &b)
{
    return worse(inTurns(a), inTurns(b));
}

void record(const std::string &benchmark, const std::string &name, double ms)
{
    aggregates()[benchmark][name] = ms;
}

void recordMedian(const std::string &benchmark, double ms)
{
    record(benchmark, "median", ms);
}

void withRange(benchmark::internal::Benchmark *b)
{
    // These names must match the ones that of() looks up.
    b->ComputeStatistics("min", least);
    b->ComputeStatistics("max", greatest);
}

void timedRepeatedly(benchmark::internal::Benchmark *b)
{
    // Manual time means the benchmark has to call SetIterationTime in each iteration.
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
    withRange(b);
}

void printAll()
{
    std::fflush(stdout);
    for (const Figure &f : figures()) {
        const Value v = f.compute();
        if (std::isnan(v.median)) {
            std::printf("%s not run\n", f.name.c_str());
            continue;
        }
        char spread[96] = "";
        if (!std::isnan(v.min) && !std::isnan(v.max))
            std::snprintf(spread, sizeof spread, " (%.3f-%.3f)", v.min, v.max);
        const std::string target = f.targetNow ? f.targetNow() : f.target;
        if (target.empty()) {
            std::printf("%s %.3f%s (no target)\n", f.name.c_str(), v.median, spread);
            continue;
        }
        // The unrounded median is tested: 5.0004 against "<= 5" prints as 5.000 and NOT MET.
        std::printf("%s %.3f%s (target %s: %s)\n", f.name.c_str(), v.median, spread, target.c_str(),
                    meets(v.median, target) ? "met" : "NOT MET");
    }
    std::fflush(stdout);
}
}
