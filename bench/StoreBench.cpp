// The record store's own code, in process, each against a floor it cannot
// beat by doing less: loading the record file against one memchr pass over
// its bytes, the memory the loaded store and a search hold against the
// file's size, a save of large records against a plain safe write of the
// same bytes, and the search's scan against one memchr pass over the texts
// it compares.
//
// The store works on list.dat in the program folder, the folder of this
// executable (see main.cpp), as the program does.
#include "Dataset.h"
#include "Figures.h"

#include "store/RecordSearch.h"
#include "store/RecordStore.h"

#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// list.dat holding exactly these bytes, written as another program would.
void putRecordFile(const QByteArray &bytes)
{
    QFile file(RecordStore::recordFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the benchmark's record file");
}

// The usual records' file, about 3 MB for 32,767 records.
const QByteArray &recordFile()
{
    static const QByteArray bytes = Dataset::store().serialize();
    return bytes;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap that a store loaded from the file and a search that has run once
// hold, against the file's size.
double memoryVsFile()
{
    putRecordFile(recordFile());
    const size_t before = heapInUse();
    auto store = std::make_unique<RecordStore>();
    store->LoadRecords();
    auto search = std::make_unique<RecordSearch>(*store);
    benchmark::DoNotOptimize(search->find(QStringLiteral("e"), RecordSearch::Field::Both));
    const size_t after = heapInUse();
    return double(after - before) / double(recordFile().size());
}

// Everything the program does with the file before its window shows: read
// it, split it, decode it, and build what the search needs.
void loadRecords(benchmark::State &state)
{
    putRecordFile(recordFile());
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
    state.counters["bytes"] = double(recordFile().size());
}
BENCHMARK(loadRecords)->Iterations(20)->Apply(Figures::timedRepeatedly);

// One memchr pass for the line ends over the same bytes, in memory: what
// finding the lines costs at least, before any text is made of them.
void memchrFile(benchmark::State &state)
{
    const char *begin = recordFile().constData();
    const char *end = begin + recordFile().size();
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
BENCHMARK(memchrFile)->Iterations(50)->Apply(Figures::timedRepeatedly);

// What a save needs at least: the same bytes written from a ready buffer
// to a new file beside it, synced, renamed into place, and the folder
// synced. Returns the seconds it took, or NaN where it failed.
double saveFloorOnce(const QByteArray &bytes)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(RecordStore::recordFilePath()).absolutePath());
    const QByteArray temporary = dir + "/floor.dat.new";
    const QByteArray target = dir + "/floor.dat";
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

// The save of the whole file of about 2 KB records; after each, its floor,
// the two kept as taken in turns (both sides write, sync and replace a file
// of the same size, so each finds the disk as the other leaves it).
void saveRecords2k(benchmark::State &state)
{
    const RecordStore &store = Dataset::largeStore();
    const QByteArray bytes = store.serialize();
    // Once beforehand, so that every save timed replaces the store's own
    // file, as the edit window's saves do.
    if (!store.SaveRecords().ok)
        state.SkipWithError("the records could not be saved");
    Figures::Turns turns("saveRecords2k/saveFloor2k");
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const RecordStore::SaveResult result = store.SaveRecords();
        const double took = seconds(start);
        state.SetIterationTime(took);
        if (!result.ok)
            state.SkipWithError(qPrintable(result.error));
        turns.figure(took);
        const double floor = saveFloorOnce(bytes);
        if (std::isnan(floor))
            state.SkipWithError("the floor's file could not be written");
        else
            turns.floor(floor);
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(saveRecords2k)->Iterations(3)->Apply(Figures::timedRepeatedly);

// The texts the search compares, case-folded, laid end to end in UTF-8:
// what a scan of every record reads at least once.
const QByteArray &foldedTexts()
{
    static const QByteArray bytes = [] {
        const RecordStore &store = Dataset::store();
        QByteArray out;
        for (int n = 1; n <= store.RecordCount(); ++n) {
            out += store.HandleText(n).toCaseFolded().toUtf8();
            out += store.DataText(n).toCaseFolded().toUtf8();
        }
        return out;
    }();
    return bytes;
}

// One memchr pass over them, for a byte they never hold.
double memchrPass()
{
    const Clock::time_point start = Clock::now();
    const void *hit = std::memchr(foldedTexts().constData(), 0xFE, size_t(foldedTexts().size()));
    benchmark::DoNotOptimize(hit);
    return seconds(start);
}

// The search's scan of every record, handle and data, for a text found in
// nearly every record and for one found in fewer; after each scan a memchr
// pass over the same texts, the two kept as taken in turns.
void scanFor(benchmark::State &state, const QString &text, const char *inTurns)
{
    const RecordSearch search(Dataset::store());
    foldedTexts();
    Figures::Turns turns(inTurns);
    qsizetype found = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const QList<qint16> hits = search.find(text, RecordSearch::Field::Both);
        const double took = seconds(start);
        state.SetIterationTime(took);
        found = hits.size();
        benchmark::DoNotOptimize(found);
        turns.figure(took);
        turns.floor(memchrPass());
    }
    state.counters["records"] = double(found);
}

void scanE(benchmark::State &state)
{
    scanFor(state, QStringLiteral("e"), "scanE/memchrTexts");
}
BENCHMARK(scanE)->Iterations(100)->Apply(Figures::timedRepeatedly);

void scanAn(benchmark::State &state)
{
    scanFor(state, QStringLiteral("an"), "scanAn/memchrTexts");
}
BENCHMARK(scanAn)->Iterations(100)->Apply(Figures::timedRepeatedly);

const Figures::Registrar loadVsMemchr({"load_vs_memchr", "<= 15",
                                       [] { return Figures::ratioOf("loadRecords", "memchrFile"); }});
const Figures::Registrar memoryFigure("memory_vs_file", "<= 3.0", memoryVsFile);
// Each scan over the memchr passes taken in turns with it.
const Figures::Registrar scanVsMemchr({"scan_vs_memchr", "<= 2", [] {
                                           return Figures::worseInTurns("scanE/memchrTexts",
                                                                        "scanAn/memchrTexts");
                                       }});
const Figures::Registrar save2kVsFloor({"save_2k_vs_floor", "<= 1.25",
                                        [] { return Figures::inTurns("saveRecords2k/saveFloor2k"); }});
}
