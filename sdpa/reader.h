// The SDPA sparse format (.dat-s) read into plain arrays, from a path or from
// a text buffer: m, the block sizes, c and the entries of F_0..F_m. No host
// types; ox_read_sdpa (through the oxsdpa module) and the command line build
// on it.
//
// Accepted text: comment lines at the top (first non-blank character " or *);
// m, the number of blocks, the block sizes (negative: a diagonal block) and
// the m costs, each list over one or more lines and the line that completes
// it possibly ending in a note that starts with = " or *; then one entry a
// line, "k block i j value". The characters { } ( ) , count as blanks. An
// entry given as i > j is kept as (j, i). Integers (m, the sizes, k, block,
// i, j) may be written 2, 2.0 or 2e0 but must be whole exactly as written:
// 1.0000000000000001 is refused. Any byte that is not a blank or part of a
// number is fine in a comment or a note and refused anywhere else.
//
// Memory follows the text, not what it declares: c and the block sizes are
// allocated only once the text is long enough to hold them, the entries grow
// with the entries read, and duplicates are found by sorting.
#pragma once
#include <cstddef>
#include <cstdint>

// Where the reader's arrays come from: allocate returns at least bytes bytes
// or null (out of memory); release takes back what allocate gave. With null
// functions the reader uses malloc and free. allocateZeroed (optional, used
// by sdpaToProblem) returns zeroed bytes, as calloc does without touching
// fresh pages; without it, allocate's block is cleared.
struct SdpaAllocator {
    void* (*allocate)(size_t bytes, void* context) = nullptr;
    void (*release)(void* block, void* context) = nullptr;
    void* context = nullptr;
    void* (*allocateZeroed)(size_t bytes, void* context) = nullptr;
};

// One entry of the file: block `block` of F_matrix at (row, col) of the block,
// all from 0, row <= col (the upper triangle, as the format gives it).
struct SdpaEntry {
    int64_t matrix;  // 0..m; 0 is F_0
    int64_t block;   // 0..nBlocks-1
    int64_t row, col;
    double value;
    int64_t line;  // the line of the file it was read from (from 1)
};

// A file as read. The entries are sorted by (matrix, block, col, row), so
// for each matrix and block they come in the column order of the upper
// triangle. Entries with value 0 are kept (they still count as given).
struct SdpaFile {
    int64_t m = 0;
    int64_t nBlocks = 0;
    int64_t* blockSizes = nullptr;  // nBlocks, negative for a diagonal block
    int64_t order = 0;              // n = sum |blockSizes|
    double* c = nullptr;            // m
    SdpaEntry* entries = nullptr;   // nEntries
    int64_t nEntries = 0;
    SdpaAllocator allocator;  // where the arrays came from (releaseSdpa)
};

// Why a text was refused. id is the reason (ox_read_sdpa:<id>): badInput,
// noFile, truncated, count, notNumber, notFinite, notInteger, empty,
// badBlock, badMatrix, badIndex, offDiagonal, duplicate, outOfMemory. line
// counts from 1 (0 when no line applies: noFile, outOfMemory); text is the
// reason alone, message "NAME:LINE: text" ("NAME: text" without a line).
struct SdpaError {
    char id[16];
    int64_t line;
    char text[400];
    char message[4608];
};

// Reads size bytes of text; name is what messages call it (a file name).
// True with *file filled (release it with releaseSdpa); false with *error
// and nothing left allocated. alloc may be null (malloc and free).
bool readSdpaText(const char* text, size_t size, const char* name, const SdpaAllocator* alloc, SdpaFile* file,
                  SdpaError* error);

// Reads the file at path (noFile when it cannot be opened or read); the
// messages name it by path.
bool readSdpaFile(const char* path, const SdpaAllocator* alloc, SdpaFile* file, SdpaError* error);

// Gives back the arrays of a file read; the file is empty afterwards.
void releaseSdpa(SdpaFile* file);
