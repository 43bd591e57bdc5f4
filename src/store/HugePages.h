#pragma once

#include <cstddef>

// Asks the kernel to back a large buffer that is about to be filled with
// huge pages where it can: faulting in 2 MB at a time instead of 4 KB costs
// a fraction, which matters for the tens of megabytes a large record file
// takes at start. Only whole huge pages inside the buffer are asked for;
// nothing changes where the kernel does not offer them.
void adviseHugePages(void *buffer, std::size_t size);
