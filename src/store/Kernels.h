#pragma once

// The instructions the search's scan and the case folding run on: SSE2,
// sixteen bytes at a time, on x86, and one byte at a time on any other
// processor. Setting BREVLO_KERNELS=plain before the program starts (it
// is read once) makes an x86 build run the byte-at-a-time kernels too, so
// that both can be checked on one machine.
namespace Kernels {
enum class Kind {
    Plain,
    Sse2,
};

Kind inUse();
const char *name(Kind kind);
}
