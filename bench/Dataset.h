#pragma once

class RecordStore;

// The records the benchmarks run over: as many as the record file allows,
// generated from a fixed seed, so every run sees the same store.
namespace Dataset {
constexpr int kRecords = 32767;

// Handles of 8 to 24 characters and data of 20 to 120, letters drawn by
// their frequency in English, in mixed case, with blanks, digits and
// punctuation, and now and then a letter beyond ASCII.
void fill(RecordStore &store, int records = kRecords);

// One store for the whole run, filled on first use.
RecordStore &store();

// Characters of data in a large record.
constexpr int kLargeData = 2000;
// The same records, each with data of about 2 KB: the generated data of
// the following records run together. One store for the run.
RecordStore &largeStore();
}
