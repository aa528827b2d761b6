// Error and warning identifiers of the modules, "<module>:<reason>", with the
// shape of each message. Every gateway names its reason through this table;
// the text is formatted where the check runs. Messages start with
// "<module>: " unless the shape says otherwise.
#pragma once
#include <cstddef>
#include <cstdio>

enum ErrorReason {
    errNargin,       // fewer inputs than needed; the module's own text, exactly
    errNargout,      // more outputs requested than the module makes
    errNotDouble,    // an input that is missing or not a double array
    errComplex,      // a complex input
    errSparse,       // a sparse input
    errBadCount,     // a count, size, index or flag that is not a finite whole number in range
    errLayoutShort,  // a layout vector shorter than its counts need
    errTooLarge,     // sizes or row counts past 2^31-1
    errBadSize,      // an input of the wrong shape or element count
    errDimensions,   // oxfloor/oxceil: the two blocks have different orders
    errHostInverse,  // oxfloor/oxceil: the host's inv of Q is not what was asked for
    errSingular,     // oxcore's warning: A is exactly singular
};

struct ErrorKind {
    const char* reason;  // the part of the identifier after the colon
    const char* shape;   // the shape of the message
};

inline constexpr ErrorKind kErrors[] = {
    {"nargin", "Expecting <k> input arguments."},
    {"nargout", "<m>: <n> outputs requested; it returns at most <k>."},
    {"notDouble", "<m>: input <i> (<name>) is a <class> array; expected a real full double array. | is missing."},
    {"complex", "<m>: input <i> (<name>) is complex; expected a real full double array."},
    {"sparse", "<m>: input <i> (<name>) is sparse; expected a real full double array."},
    {"badCount", "<m>: input <i> (<name>), <entry>, is <v>; expected a finite whole number [from <lo> to <hi>]."},
    {"layoutShort", "<m>: input 0 (layout) has <n> entries; it needs at least 4 | its counts need <k>."},
    {"tooLarge", "<m>: <what> has / describes more than 2^31-1 <rows, packed variables>."},
    {"badSize", "<m>: input <i> (<name>) has <n> <entries, rows, columns> | is <r> x <c>; <why> need <k>."},
    {"dimensions", "Dimensions are incorrect\\n (exactly; oxceil prints \"Something is WRONG\" first)"},
    {"hostInverse", "<m>: the host's \"inv\" of Q (status <s>, <r> x <c>) is not a real <n> x <n> double matrix."},
    {"singular", "oxcore: the constraint matrix A is singular (...); the gradient and Hessian ... are not reliable."},
};

static_assert(sizeof kErrors / sizeof kErrors[0] == errSingular + 1, "one row per ErrorReason, in its order");

// Texts that are fixed, not formatted.
inline constexpr const char kDimensionsText[] = "Dimensions are incorrect\n";
inline constexpr const char kDimensionsConsoleLine[] = "Something is WRONG";
inline constexpr const char kSingularText[] =
    "oxcore: the constraint matrix A is singular (zero pivot in its LU factorisation); "
    "the gradient and Hessian come from a division by it and are not reliable.";

// Writes "<module>:<reason>" into id (size bytes).
inline void errorId(char* id, size_t size, const char* module, ErrorReason reason) {
    std::snprintf(id, size, "%s:%s", module, kErrors[reason].reason);
}
