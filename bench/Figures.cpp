#include "Figures.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {
std::vector<Figures::Figure> &figures()
{
    static std::vector<Figures::Figure> list;
    return list;
}

std::map<std::string, double> &medians()
{
    static std::map<std::string, double> byName;
    return byName;
}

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
}

namespace Figures {
Registrar::Registrar(Figure figure)
{
    figures().push_back(std::move(figure));
}

double medianMs(const std::string &benchmark)
{
    const auto it = medians().find(benchmark);
    return it == medians().end() ? std::nan("") : it->second;
}

void recordMedian(const std::string &benchmark, double ms)
{
    medians()[benchmark] = ms;
}

void printAll()
{
    std::fflush(stdout);
    for (const Figure &f : figures()) {
        const double value = f.compute();
        if (f.target.empty()) {
            std::printf("%s %.3f (no target: kept for comparison with earlier runs)\n", f.name.c_str(), value);
            continue;
        }
        std::printf("%s %.3f (target %s: %s)\n", f.name.c_str(), value, f.target.c_str(),
                    meets(value, f.target) ? "met" : "NOT MET");
    }
    std::fflush(stdout);
}
}
