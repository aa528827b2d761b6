// Input checks shared by the gateways. Every check runs before the module reads
// or allocates anything; a failed check ends the call through mexErrMsgIdAndTxt
// with identifier "<module>:<reason>" and a message that names the input by
// number and name, what was expected and what came. The checks read inputs
// through their views (gateway/inputs.h), never the host arrays themselves.
#pragma once
#include <cstdint>
#include "common/layout.h"
#include "gateway/errors.h"
#include "gateway/inputs.h"
#include "mex.h"

// Ends the call: identifier module:reason (gateway/errors.h), text "module: "
// followed by the formatted message.
#if defined(__GNUC__)
#define OX_PRINTF_FORMAT __attribute__((format(printf, 3, 4)))
#else
#define OX_PRINTF_FORMAT
#endif
[[noreturn]] void failInput(const char* module, ErrorReason reason, const char* fmt, ...) OX_PRINTF_FORMAT;

// Fewer than `needed` inputs: the module's own text, exactly (id module:nargin).
void requireInputCount(int nrhs, int needed, const char* module, const char* text);

// More outputs requested than the module can make (id module:nargout).
void requireOutputCount(int nlhs, int most, const char* module);

// A real, full (not sparse) double array (id module:notDouble, module:complex, module:sparse).
void requireRealDouble(const InputView& a, const char* module, int index, const char* name);

// A count, size or index that arrives as a double: finite, and after truncation
// toward zero within [lo, hi] (id module:badCount). `what` names the entry, e.g.
// "entry 3" or "nSym". Returns the truncated value.
int requireCount(double v, int64_t lo, int64_t hi, const char* module, int index, const char* name, const char* what);

// A flag that arrives as a double (control values): finite, and its truncation
// within 32-bit range (id module:badCount). Returns the truncated value.
int requireFlag(double v, const char* module, int index, const char* name, const char* what);

// Layout vector (input 0), checked and decoded in one walk: real double, at
// least 4 entries, the counts and every size entry whole counts in
// [0, 2^31-1], long enough for its counts, and packed lengths NS, NK, NR and N
// within 32-bit range (ids module:layoutShort, module:badCount,
// module:tooLarge). Fills everything in *out but the int tables, which need
// storage that may only be allocated once every input is checked
// (setLayoutTables).
void readLayout(const InputView& layout, const char* module, BlockLayout* out);

// Exact element count (id module:badSize).
void requireNumel(const InputView& a, int64_t expected, const char* module, int index, const char* name,
                  const char* why);
// At least `expected` elements (id module:badSize).
void requireMinNumel(const InputView& a, int64_t expected, const char* module, int index, const char* name,
                     const char* why);
