// The record store's figures: loading the record file, the memory the
// store and the search hold, a save of large records, and the search's scan,
// each against what one memchr pass over the same bytes costs.
#include "Dataset.h"
#include "Figures.h"

#include "platform/Folders.h"
#include "store/RecordSearch.h"
#include "store/RecordStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 15;
constexpr int kLargeData = 2000;  // characters of data in a large record

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// A program folder holding one record file.
struct RecordFolder
{
    QTemporaryDir dir;
    QByteArray bytes;  // the file, as a save wrote it

    explicit RecordFolder(const RecordStore &store)
    {
        Folders::setProgramFolderPathForTesting(dir.path());
        store.SaveRecords();
        QFile file(RecordStore::recordFilePath());
        file.open(QIODevice::ReadOnly);
        bytes = file.readAll();
    }

    void use() const { Folders::setProgramFolderPathForTesting(dir.path()); }
};

// The generated records, each with data of about 2 KB: the generated data
// of the following records run together.
RecordStore &largeStore()
{
    static RecordStore *large = [] {
        const RecordStore &small = Dataset::store();
        auto *s = new RecordStore;
        const int count = small.RecordCount();
        for (int n = 1; n <= count; ++n) {
            QString data;
            for (int k = n; data.size() < kLargeData; k = k % count + 1)
                data += small.DataText(k) + u' ';
            data.truncate(kLargeData);
            s->AppendRecord(small.HandleText(n), data);
        }
        return s;
    }();
    return *large;
}

const RecordFolder &smallFolder()
{
    static const RecordFolder folder(Dataset::store());
    return folder;
}

const RecordFolder &largeFolder()
{
    static const RecordFolder folder(largeStore());
    return folder;
}

// Everything the program does with the file before its window shows: read
// it, split it, decode it, and build what the search needs. The loads run
// one after another in one process, so from the second on the heap hands
// back pages already mapped; the program's one load at start also pays for
// mapping fresh pages, which the start-up benchmark sees.
void load(benchmark::State &state, const RecordFolder &folder)
{
    folder.use();
    qint16 records = 0;
    for (auto _ : state) {
        auto store = std::make_unique<RecordStore>();
        const Clock::time_point start = Clock::now();
        const RecordStore::LoadResult result = store->LoadRecords();
        state.SetIterationTime(seconds(start));
        if (result.damaged)
            state.SkipWithError(qPrintable(result.problem));
        records = store->RecordCount();
    }
    state.counters["records"] = records;
    state.counters["bytes"] = double(folder.bytes.size());
}

// One memchr pass for the line ends over the same bytes, in memory.
void memchrLineEnds(benchmark::State &state, const RecordFolder &folder)
{
    const char *begin = folder.bytes.constData();
    const char *end = begin + folder.bytes.size();
    size_t lines = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        size_t count = 0;
        for (const char *p = begin; (p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)))); ++p)
            ++count;
        state.SetIterationTime(seconds(start));
        lines = count;
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
}

void loadRecords(benchmark::State &state)
{
    load(state, smallFolder());
}
BENCHMARK(loadRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void memchrFile(benchmark::State &state)
{
    memchrLineEnds(state, smallFolder());
}
BENCHMARK(memchrFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void loadRecords2k(benchmark::State &state)
{
    load(state, largeFolder());
}
BENCHMARK(loadRecords2k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void memchrFile2k(benchmark::State &state)
{
    memchrLineEnds(state, largeFolder());
}
BENCHMARK(memchrFile2k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void saveRecords2k(benchmark::State &state)
{
    largeFolder().use();
    const RecordStore &store = largeStore();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const RecordStore::SaveResult result = store.SaveRecords();
        state.SetIterationTime(seconds(start));
        if (!result.ok)
            state.SkipWithError(qPrintable(result.error));
    }
    state.counters["bytes"] = double(QFileInfo(RecordStore::recordFilePath()).size());
}
BENCHMARK(saveRecords2k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The search's scan of every record, handle and data, for a text found in
// nearly every record and for one found in fewer.
void scanFor(benchmark::State &state, const QString &text)
{
    const RecordSearch search(Dataset::store());
    qsizetype found = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const QList<qint16> hits = search.find(text, RecordSearch::Field::Both);
        state.SetIterationTime(seconds(start));
        found = hits.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["records"] = double(found);
}

void scanE(benchmark::State &state)
{
    scanFor(state, QStringLiteral("e"));
}
BENCHMARK(scanE)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void scanAn(benchmark::State &state)
{
    scanFor(state, QStringLiteral("an"));
}
BENCHMARK(scanAn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// One memchr pass over the same folded columns, for a byte they never hold.
void memchrColumns(benchmark::State &state)
{
    const SearchColumns &columns = Dataset::store().columns();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const void *hit = std::memchr(columns.bytes(), 0xFE, size_t(columns.size()));
        state.SetIterationTime(seconds(start));
        benchmark::DoNotOptimize(hit);
    }
    state.counters["bytes"] = double(columns.size());
}
BENCHMARK(memchrColumns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap that a store loaded from the file and a search that has run once
// hold, against the file's size.
double memoryVsFile()
{
    const RecordFolder &folder = smallFolder();
    folder.use();
    const size_t before = heapInUse();
    auto store = std::make_unique<RecordStore>();
    store->LoadRecords();
    auto search = std::make_unique<RecordSearch>(*store);
    search->find(QStringLiteral("e"), RecordSearch::Field::Both);
    const size_t after = heapInUse();
    return double(after - before) / double(folder.bytes.size());
}

const Figures::Registrar loadVsMemchr({"load_vs_memchr", "<= 15", [] {
                                           return Figures::medianMs("loadRecords") / Figures::medianMs("memchrFile");
                                       }});
const Figures::Registrar load2kVsMemchr({"load_2k_vs_memchr", "<= 15", [] {
                                             return Figures::medianMs("loadRecords2k")
                                                 / Figures::medianMs("memchrFile2k");
                                         }});
const Figures::Registrar memoryFigure({"memory_vs_file", "<= 3.0", memoryVsFile});
const Figures::Registrar save2kMs({"save_2k_ms", "<= 120", [] { return Figures::medianMs("saveRecords2k"); }});
const Figures::Registrar scanVsMemchr({"scan_vs_memchr", "<= 4", [] {
                                           const double scan = std::max(Figures::medianMs("scanE"),
                                                                        Figures::medianMs("scanAn"));
                                           return scan / Figures::medianMs("memchrColumns");
                                       }});
}
