// Advice that a large array be backed by 2 MiB pages.
#pragma once
#include <cstddef>

// Arrays of at least this many bytes get the advice (smaller ones have no
// aligned 2 MiB page inside them, or too few to matter).
constexpr size_t kHugePageAdviceBytes = size_t(4) << 20;

// On Linux, asks the kernel to back the 2 MiB-aligned interior of
// [p, p + bytes) with huge pages (madvise MADV_HUGEPAGE) when bytes is at
// least kHugePageAdviceBytes. Call it before the first write: a fresh array
// then takes one fault per 2 MiB instead of one per 4 KiB. Advice only: where
// it is refused (other systems, transparent huge pages off, memory that is
// not the process's own mapping) nothing changes, the values never do.
void adviseHugePages(void* p, size_t bytes);
