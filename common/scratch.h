// Scratch memory of the kernels, provided by the caller. Kernels never call
// the host: they take their work arrays through this interface. The
// gateways' implementation hands them blocks of the host's allocator, so
// that the host still releases everything when a call ends in an error; the
// solver's hands them blocks of its pool, so that its allocator sees them.
#pragma once
#include <cstddef>
#include <cstdint>

struct Scratch {
    // `count` zero-filled elements of `size` bytes each (at least one byte, so
    // the pointer is never null); on lack of memory it does not return.
    void* (*zeroed)(size_t count, size_t size, void* context);
    // Gives back a block of `zeroed`.
    void (*release)(void* block, void* context);
    // The allocator's own state, passed to both (null where it has none).
    void* context;
};

// `count` zeroed doubles (at least one).
inline double* scratchDoubles(const Scratch& s, int64_t count) {
    return static_cast<double*>(s.zeroed(static_cast<size_t>(count > 0 ? count : 1), sizeof(double), s.context));
}

inline void scratchRelease(const Scratch& s, void* block) { s.release(block, s.context); }
