#pragma once

#include <QList>

// The vector instructions the search's scan and the case folding run on.
// The program takes the widest this CPU has; a test can make either use
// any other this CPU can run, so that each is checked against the plain
// results. A kernel the CPU lacks is never taken.
namespace Kernels {
enum class Kind {
    Plain,  // one byte at a time: the only one where the CPU is no x86
    Sse2,  // sixteen bytes
    Avx2,  // thirty-two bytes (the scan only)
    Avx512,  // sixty-four bytes, with AVX-512BW
};

const char *name(Kind kind);

// The kernels of the scan and of the folding that this CPU can run.
QList<Kind> searchKernels();
QList<Kind> foldKernels();

// From now on the scan (or the folding) runs on kind; false, and nothing
// changes, where this build has no such kernel or the CPU cannot run it.
bool useForSearch(Kind kind);
bool useForFolding(Kind kind);
// Back to the widest this CPU has, for both.
void useBest();

// The AVX2 scan packs what it finds with pext where the CPU runs that
// fast, and bit by bit where it does not; with always, a test has it pack
// bit by bit here too. Takes effect at the next useForSearch.
void packBitByBit(bool always);
}
