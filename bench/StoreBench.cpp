// The record store's figures: loading the record file, the memory the
// store and the search hold, a save of large records, and the search's scan,
// each against what one memchr pass over the same bytes costs.
#include "Dataset.h"
#include "Figures.h"
#include "FreshProcess.h"

#include "platform/Folders.h"
#include "store/RecordSearch.h"
#include "store/RecordStore.h"
#include "store/ScanThreads.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;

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

const RecordFolder &smallFolder()
{
    static const RecordFolder folder(Dataset::store());
    return folder;
}

const RecordFolder &largeFolder()
{
    static const RecordFolder folder(Dataset::largeStore());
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
BENCHMARK(loadRecords)->Iterations(20)->Apply(Figures::timedRepeatedly);

void memchrFile(benchmark::State &state)
{
    memchrLineEnds(state, smallFolder());
}
BENCHMARK(memchrFile)->Iterations(50)->Apply(Figures::timedRepeatedly);

void loadRecords2k(benchmark::State &state)
{
    load(state, largeFolder());
}
BENCHMARK(loadRecords2k)->Iterations(3)->Apply(Figures::timedRepeatedly);

void memchrFile2k(benchmark::State &state)
{
    memchrLineEnds(state, largeFolder());
}
BENCHMARK(memchrFile2k)->Iterations(10)->Apply(Figures::timedRepeatedly);

// What a save needs at least: the same bytes written from a ready buffer
// to a new file beside it, synced, renamed into place, and the folder
// synced. Returns the seconds it took, or NaN where it failed.
double saveFloorOnce(const RecordFolder &folder)
{
    const QByteArray dir = QFile::encodeName(folder.dir.path());
    const QByteArray temporary = dir + "/floor.dat.new";
    const QByteArray target = dir + "/floor.dat";
    const QByteArray &bytes = folder.bytes;
    const Clock::time_point start = Clock::now();
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        ok = n > 0;
        done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    const double took = seconds(start);
    return ok ? took : std::nan("");
}

void removeSaveFloor(const RecordFolder &folder)
{
    ::unlink(QFile::encodeName(folder.dir.filePath(QStringLiteral("floor.dat"))).constData());
}

// The save of the whole file; after each, its floor, the two kept as taken
// in turns (both sides write, sync and replace a file of the same size, so
// each finds the disk as the other leaves it).
void saveRecords2k(benchmark::State &state)
{
    const RecordFolder &folder = largeFolder();
    folder.use();
    const RecordStore &store = Dataset::largeStore();
    Figures::Turns turns("saveRecords2k/saveFloor2k");
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const RecordStore::SaveResult result = store.SaveRecords();
        const double took = seconds(start);
        state.SetIterationTime(took);
        if (!result.ok)
            state.SkipWithError(qPrintable(result.error));
        turns.figure(took);
        const double floor = saveFloorOnce(folder);
        if (std::isnan(floor))
            state.SkipWithError("the floor's file could not be written");
        else
            turns.floor(floor);
    }
    removeSaveFloor(folder);
    state.counters["bytes"] = double(QFileInfo(RecordStore::recordFilePath()).size());
}
BENCHMARK(saveRecords2k)->Iterations(3)->Apply(Figures::timedRepeatedly);

void saveFloor2k(benchmark::State &state)
{
    const RecordFolder &folder = largeFolder();
    for (auto _ : state) {
        const double took = saveFloorOnce(folder);
        if (std::isnan(took)) {
            state.SkipWithError("the floor's file could not be written");
            break;
        }
        state.SetIterationTime(took);
    }
    removeSaveFloor(folder);
}
BENCHMARK(saveFloor2k)->Iterations(3)->Apply(Figures::timedRepeatedly);

// A fresh process for each repetition: the program's one load at start
// faults in every page it fills, which a load in this process, whose heap
// has pages to hand back, would not show. Given alternatelyAs, a fresh
// process takes floorStep beside each, before it and after it in turns,
// the two kept as taken alternately.
void freshStep(benchmark::State &state, FreshProcess::Step step, const char *alternatelyAs = nullptr,
               FreshProcess::Step floorStep = FreshProcess::Step::Read)
{
    const RecordFolder &folder = largeFolder();
    static bool floorFirst = false;
    for (auto _ : state) {
        const auto fresh = [&](FreshProcess::Step s) { return FreshProcess::ms(s, folder.dir.path()); };
        double floorMs = 0;
        floorFirst = !floorFirst;
        if (alternatelyAs && floorFirst)
            floorMs = fresh(floorStep);
        const double ms = fresh(step);
        if (alternatelyAs && !floorFirst)
            floorMs = fresh(floorStep);
        if (std::isnan(ms) || std::isnan(floorMs)) {
            state.SkipWithError("the fresh process could not measure");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        if (alternatelyAs)
            Figures::addAlternately(alternatelyAs, ms, floorMs);
    }
}

// A process started afresh for each repetition is slow to start; nine
// repetitions of one iteration each are enough for a median.
void freshRepeatedly(benchmark::internal::Benchmark *b)
{
    Figures::timedRepeatedly(b);
    b->Iterations(1)->Repetitions(9);
}

void loadFresh2k(benchmark::State &state)
{
    freshStep(state, FreshProcess::Step::Load, "loadFresh2k/readFresh2k");
}
BENCHMARK(loadFresh2k)->Apply(freshRepeatedly);

void readFresh2k(benchmark::State &state)
{
    freshStep(state, FreshProcess::Step::Read);
}
BENCHMARK(readFresh2k)->Apply(freshRepeatedly);

// One memchr pass over the folded columns, for a byte they never hold:
// what reading them once takes at least.
double memchrPass(const SearchColumns &columns)
{
    const Clock::time_point start = Clock::now();
    const void *hit = std::memchr(columns.bytes(), 0xFE, size_t(columns.size()));
    benchmark::DoNotOptimize(hit);
    return seconds(start);
}

// The search's scan of every record, handle and data, for a text found in
// nearly every record and for one found in fewer; over the usual records
// and over records of about 2 KB, whose columns do not fit in the
// processor's caches. Given a name, a memchr pass over the same columns is
// timed after each scan, and the two are kept as taken in turns.
void scanFor(benchmark::State &state, const RecordStore &store, const QString &text,
             const char *inTurns = nullptr)
{
    const RecordSearch search(store);
    Figures::Turns turns(inTurns ? inTurns : "");
    qsizetype found = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const QList<qint16> hits = search.find(text, RecordSearch::Field::Both);
        const double took = seconds(start);
        state.SetIterationTime(took);
        found = hits.size();
        benchmark::DoNotOptimize(found);
        if (inTurns) {
            turns.figure(took);
            turns.floor(memchrPass(store.columns()));
        }
    }
    state.counters["records"] = double(found);
}

void scanE(benchmark::State &state)
{
    scanFor(state, Dataset::store(), QStringLiteral("e"), "scanE/memchrColumns");
}
BENCHMARK(scanE)->Iterations(100)->Apply(Figures::timedRepeatedly);

void scanAn(benchmark::State &state)
{
    scanFor(state, Dataset::store(), QStringLiteral("an"), "scanAn/memchrColumns");
}
BENCHMARK(scanAn)->Iterations(100)->Apply(Figures::timedRepeatedly);

void scan2kE(benchmark::State &state)
{
    scanFor(state, Dataset::largeStore(), QStringLiteral("e"));
}
BENCHMARK(scan2kE)->Iterations(20)->Apply(Figures::timedRepeatedly);

void scan2kAn(benchmark::State &state)
{
    scanFor(state, Dataset::largeStore(), QStringLiteral("an"));
}
BENCHMARK(scan2kAn)->Iterations(20)->Apply(Figures::timedRepeatedly);

// The scans of the 2 KB records (scan2kE, scan2kAn) on the calling thread
// alone, as they ran before they were split: what the split saves.
void scan2kOneThread(benchmark::State &state, const QString &text)
{
    const ScanThreads::Split split = ScanThreads::split();
    ScanThreads::useSplit({split.fromBytes, 1, 1});
    scanFor(state, Dataset::largeStore(), text);
    ScanThreads::useDefaultSplit();
}

void scan2kOneThreadE(benchmark::State &state)
{
    scan2kOneThread(state, QStringLiteral("e"));
}
BENCHMARK(scan2kOneThreadE)->Iterations(20)->Apply(Figures::timedRepeatedly);

void scan2kOneThreadAn(benchmark::State &state)
{
    scan2kOneThread(state, QStringLiteral("an"));
}
BENCHMARK(scan2kOneThreadAn)->Iterations(20)->Apply(Figures::timedRepeatedly);

// "an" typed after "a": the scan among the records that "a" found; after
// each, the full scan for "an" as well, the two kept as taken in turns.
void scanNarrowAn(benchmark::State &state)
{
    const RecordStore &store = Dataset::store();
    const RecordSearch search(store);
    const QString shorter = QStringLiteral("a"), text = QStringLiteral("an");
    const QList<qint16> within = search.find(shorter, RecordSearch::Field::Both);
    Figures::recordMedian("shareOfA", double(within.size()) / store.RecordCount());
    Figures::Turns turns("scanNarrowAn/scanAn");
    qsizetype found = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const QList<qint16> hits = search.findWithin(within, shorter, text, RecordSearch::Field::Both);
        const double took = seconds(start);
        state.SetIterationTime(took);
        found = hits.size();
        benchmark::DoNotOptimize(found);
        turns.figure(took);
        start = Clock::now();
        const QList<qint16> all = search.find(text, RecordSearch::Field::Both);
        turns.floor(seconds(start));
        if (all != hits)
            state.SkipWithError("narrowing found other records than the full scan");
    }
    state.counters["records"] = double(found);
}
BENCHMARK(scanNarrowAn)->Iterations(100)->Apply(Figures::timedRepeatedly);

// One memchr pass over the same folded columns, for a byte they never hold.
void memchrOver(benchmark::State &state, const SearchColumns &columns)
{
    for (auto _ : state)
        state.SetIterationTime(memchrPass(columns));
    state.counters["bytes"] = double(columns.size());
}

void memchrColumns(benchmark::State &state)
{
    memchrOver(state, Dataset::store().columns());
}
BENCHMARK(memchrColumns)->Iterations(100)->Apply(Figures::timedRepeatedly);

void memchrColumns2k(benchmark::State &state)
{
    memchrOver(state, Dataset::largeStore().columns());
}
BENCHMARK(memchrColumns2k)->Iterations(20)->Apply(Figures::timedRepeatedly);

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

const Figures::Registrar loadVsMemchr("load_vs_memchr", "<= 15", [] {
    return Figures::medianMs("loadRecords") / Figures::medianMs("memchrFile");
});
const Figures::Registrar load2kVsMemchr("load_2k_vs_memchr", "<= 15", [] {
    return Figures::medianMs("loadRecords2k") / Figures::medianMs("memchrFile2k");
});
const Figures::Registrar memoryFigure("memory_vs_file", "<= 3.0", memoryVsFile);
const Figures::Registrar save2kMs("save_2k_ms", "<= 120", [] { return Figures::medianMs("saveRecords2k"); });
// Each scan over the memchr passes taken in turns with it.
const Figures::Registrar scanVsMemchr({"scan_vs_memchr", "<= 2", [] {
                                           return Figures::worseInTurns("scanE/memchrColumns",
                                                                        "scanAn/memchrColumns");
                                       }});
// As first printed: the scans' medians over the separate memchr benchmark.
const Figures::Registrar scanVsMemchrApart({"scan_vs_memchr_apart", "", [] {
                                                return Figures::ratio(
                                                    Figures::worse(Figures::of("scanE"), Figures::of("scanAn")),
                                                    Figures::of("memchrColumns"));
                                            }});
const Figures::Registrar scan2kVsMemchr({"scan_2k_vs_memchr", "", [] {
                                             return Figures::ratio(
                                                 Figures::worse(Figures::of("scan2kE"), Figures::of("scan2kAn")),
                                                 Figures::of("memchrColumns2k"));
                                         }});
const Figures::Registrar narrowScanVsScan({"narrow_scan_vs_scan", "",
                                           [] { return Figures::inTurns("scanNarrowAn/scanAn"); },
                                           [] {
                                               const double share = Figures::medianMs("shareOfA");
                                               char target[32];
                                               std::snprintf(target, sizeof target, "<= %.3f", share + 0.1);
                                               return std::string(target);
                                           }});
const Figures::Registrar narrowScanVsScanApart({"narrow_scan_vs_scan_apart", "",
                                                [] { return Figures::ratioOf("scanNarrowAn", "scanAn"); }});
const Figures::Registrar save2kVsFloor({"save_2k_vs_floor", "<= 1.25",
                                        [] { return Figures::inTurns("saveRecords2k/saveFloor2k"); }});
const Figures::Registrar save2kVsFloorApart({"save_2k_vs_floor_apart", "",
                                             [] { return Figures::ratioOf("saveRecords2k", "saveFloor2k"); }});
const Figures::Registrar load2kVsFloor({"load_2k_vs_floor", "<= 1.5",
                                        [] { return Figures::alternately("loadFresh2k/readFresh2k"); }});
const Figures::Registrar load2kVsFloorApart({"load_2k_vs_floor_apart", "",
                                             [] { return Figures::ratioOf("loadFresh2k", "readFresh2k"); }});
}
