// Internal state of the substitute host: the array type and the record of one
// module call (what it allocated, printed and warned). Not seen by modules.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>
#include "loader.h"
#include "matrix.h"

struct mxArray_tag {
    mxClassID classId;
    bool complex;
    bool sparse;
    size_t m, n;
    size_t count;        // stored elements (m*n, or nzmax for sparse)
    size_t elementSize;  // bytes per stored element
    void* data;          // real part
    void* imag;          // imaginary part, when complex
    mwIndex* ir;         // sparse row indices
    mwIndex* jc;         // sparse column starts
    // Struct arrays: nFields names (malloc'd strings); data holds m*n*nFields
    // child pointers, element by element. Cell arrays: data holds m*n child
    // pointers. A child set into a parent is owned by it and destroyed with it.
    int nFields;
    char** fieldNames;
};

// An error report from a module or from the host itself; the loader catches it.
struct HostError {
    std::string id, text;
};

// Record of the call in progress (one per thread, set by the loader).
struct CallRecord {
    std::unordered_set<mxArray*> arrays;  // created during the call and still alive
    std::unordered_set<void*> blocks;     // mxCalloc/mxMalloc blocks still alive
    long allocations = 0;
    long failAllocation = 0;
    std::string console;
    std::vector<HostWarning> warnings;
};

CallRecord*& currentCall();
