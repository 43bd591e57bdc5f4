// The in-process benchmarks: runs every registered benchmark (Google
// Benchmark's command-line options apply), then prints the figures as its
// last lines.
//
// The store reads and writes list.dat in the program folder, the folder of
// the running executable, as the program does. So that no file of the
// build (or of a user) is touched, this program first copies itself into a
// temporary folder and runs from there.
#include "Figures.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {
constexpr char kInOwnFolder[] = "--in-own-folder";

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

// Copies this executable into a new temporary folder and runs the copy
// with the same arguments; gives its exit code.
int runFromOwnFolder(int argc, char *argv[])
{
    char pattern[] = "/tmp/brevlo-bench.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("brevlo_bench: temporary folder");
        return 1;
    }
    const std::string folder = pattern, copy = folder + "/brevlo_bench";
    {
        std::ifstream in("/proc/self/exe", std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        if (!in.good() || !out.good()) {
            std::fprintf(stderr, "brevlo_bench: cannot copy itself into %s\n", folder.c_str());
            return 1;
        }
    }
    chmod(copy.c_str(), 0700);
    std::vector<char *> args = {const_cast<char *>(copy.c_str()), const_cast<char *>(kInOwnFolder)};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    pid_t pid = -1;
    int status = 1;
    if (posix_spawn(&pid, copy.c_str(), nullptr, nullptr, args.data(), environ) != 0
        || waitpid(pid, &status, 0) != pid)
        status = 1 << 8;
    const char *rm[] = {"rm", "-rf", "--", folder.c_str(), nullptr};
    pid_t cleaner = -1;
    if (posix_spawnp(&cleaner, "rm", nullptr, nullptr, const_cast<char **>(rm), environ) == 0)
        waitpid(cleaner, nullptr, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
}

int main(int argc, char *argv[])
{
    if (argc < 2 || std::strcmp(argv[1], kInOwnFolder) != 0)
        return runFromOwnFolder(argc, argv);
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Figures::printAll();
    return 0;
}
