// The benchmark program: runs every registered benchmark (Google Benchmark's
// command-line options apply), then prints the figures as its last lines.
#include "Figures.h"
#include "FreshProcess.h"
#include "PaintClock.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
// Passes everything to the console and keeps the medians for the figures.
class FigureReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text, so that the figures' lines carry no colour codes.
    FigureReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                const double ms =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
                Figures::record(run.run_name.function_name, run.aggregate_name, ms);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
}

int main(int argc, char *argv[])
{
    int code = 0;
    if (FreshProcess::runIfAsked(argc, argv, &code))
        return code;
    // The programs the benchmarks start keep their channel in the user's
    // runtime folder; where the session has none (a plain shell, CI), they
    // get a private one, as a desktop session gives them.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    PaintClock app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Figures::printAll();
    return 0;
}
