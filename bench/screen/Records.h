#pragma once

#include <string>

// The record file the screen benchmark runs over: 32,767 records, the most
// the file holds, made from a fixed seed so that every run sees the same
// file. Handles are one to three words, data 20 to 60 bytes of the kind
// kept in such a list (numbers, addresses, words), now and then with
// letters beyond ASCII. Handles hold letters and blanks only, so a query of
// digits finds records by their data alone; no record holds "qx".
namespace Records {
constexpr int kCount = 32767;

// The file's bytes: the count on the first line, then each record's
// handle and data on a line of their own, every line ended by CR LF, UTF-8.
std::string file();
}
