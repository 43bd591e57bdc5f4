#pragma once

#include <QtGlobal>

// A few threads that a long scan of the search columns shares its pieces
// with, so that more than one core reads the memory at once. They are
// started on the first long scan, never before, sleep while there is
// nothing to scan and are stopped and joined when the program ends.
namespace ScanThreads {
// Runs call(context, i) for each i from 0 to count - 1, on the calling
// thread and on as many of the threads as are free to help, each i once,
// and returns when every call has returned. Where no thread can be had
// (a single core, or none could be started), the calling thread makes
// every call itself, in order.
void run(int count, void (*call)(void *context, int i), void *context);

template <class F> void run(int count, const F &f)
{
    run(
        count, [](void *context, int i) { (*static_cast<const F *>(context))(i); },
        const_cast<void *>(static_cast<const void *>(&f)));
}

// How a scan is split: a scan over at least fromBytes bytes of the columns
// goes in pieces of about as many bytes each (when pieces is more than 1),
// shared by up to threads threads, the calling one among them.
struct Split
{
    qsizetype fromBytes;
    int pieces;
    int threads;
};

// What this machine gets: as many threads as cores, up to four; on a
// single core no scan splits.
Split split();
// From now on scans split as given (threads at least 1, pieces at least
// 1), so that a test can split small scans, into more pieces than there
// are records, on more threads than the machine has cores.
void useSplit(Split split);
// Back to what this machine gets.
void useDefaultSplit();
}
