// How the gateways read a host array: one view per input, taken before any
// check, and used by the checks and the binding in place of the array.
//
// Reading order: class and flags, then the data pointer, then the shape.
// Octave hands a MEX file a lazy wrapper of its own value; a diagonal matrix
// (eye(n), c * eye(n)) or a range (1:n) has no full storage until the data is
// asked for, and asking for it swaps the wrapper for a full copy. A column
// count or dimension vector asked for before that swap (mxGetN,
// mxGetDimensions, mxGetNumberOfDimensions) is allocated by the wrapper and
// lost with it: about 80 bytes per input per call, for the whole session.
// Asked for after the data, the shape belongs to the full copy and is freed
// with it. Measured in Octave 7.3 (docs/gateway-inputs.md): the class
// queries, mxGetM and mxGetNumberOfElements keep nothing in either order;
// full, sparse, integer, logical and char arrays keep nothing either way.
// The calls are the documented ones of the MEX interface in every host, only
// their order is chosen; the substitute host answers them alike in any order.
#pragma once
#include <cstdint>
#include "mex.h"

struct InputView {
    const mxArray* array;  // the host array; null when the input is absent
    mxClassID classId;     // mxUNKNOWN_CLASS when absent
    bool isDouble;
    bool isComplex;
    bool isSparse;
    // mxGetData: set for numeric, logical and char arrays (null for an empty
    // one on some hosts), null for cells, structs and other classes. Holds
    // doubles when isDouble; for a complex array, the host's own storage.
    const void* data;
    const mwIndex* ir;  // sparse row indices, null unless isSparse
    const mwIndex* jc;  // sparse column starts (cols + 1), null unless isSparse
    int64_t rows;       // mxGetM
    int64_t cols;       // mxGetN (for an N-d array, the product of dims 2..N)
    int64_t numel;      // mxGetNumberOfElements
};

// Numeric and logical classes (not char, cell, struct or function handles).
bool isNumericClass(mxClassID c);

// The view of one array (a may be null: an absent input or field).
InputView viewInput(const mxArray* a);

// Views of the first n inputs, in order: out[k] = viewInput(prhs[k]).
void viewInputs(int n, const mxArray* const prhs[], InputView* out);

// The data of a real double view (the checks have established isDouble).
inline const double* realData(const InputView& v) { return static_cast<const double*>(v.data); }
