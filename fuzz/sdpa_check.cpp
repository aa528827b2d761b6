// The reader's fuzz check (sdpa_check.h).
#include "sdpa_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

// Ledger behind the allocator handed to the reader: each live block with the size asked for, their
// sum, and the highest sum reached, so memory use can be judged after the run.
struct Counting {
    size_t live = 0, peak = 0;
    std::map<void*, size_t> blocks;
    bool foreign = false;  // a release of a block it did not give
};

// A zero-byte request still asks malloc for one byte, so that null means failure alone, yet it is
// booked as 0. A failed request leaves the ledger untouched.
void* countingAllocate(size_t bytes, void* ctx) {
    Counting* c = static_cast<Counting*>(ctx);
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) return nullptr;
    c->blocks[p] = bytes;
    c->live += bytes;
    if (c->live > c->peak) c->peak = c->live;
    return p;
}

// A pointer absent from the ledger, null included, only sets the flag and is not freed. Since a
// freed block leaves the ledger, a second release of it lands here instead of reaching free twice.
void countingRelease(void* p, void* ctx) {
    Counting* c = static_cast<Counting*>(ctx);
    auto it = c->blocks.find(p);
    if (it == c->blocks.end()) {
        c->foreign = true;
        return;
    }
    c->live -= it->second;
    c->blocks.erase(it);
    std::free(p);
}

// The ids a failed read may report, compared as text: a new reader reason must be added here or
// its inputs count as failures.
const char* const kReasons[] = {"truncated", "count",     "notNumber", "notFinite",   "notInteger", "empty",
                                "badBlock",  "badMatrix", "badIndex",  "offDiagonal", "duplicate",  "outOfMemory"};

// The text may use at most two %lld, filled in order; a surplus argument is ignored and a long
// message is cut to fit.
std::string format(const char* fmt, long long a, long long b) {
    char buf[200];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// The conversion of a small file: A(x) from the factor columns and from At
// against sum x_k F_k - F_0 from the entries, per LMI.
std::string checkConversion(const SdpaFile& f) {
    // Summed as doubles, so squaring a huge block order cannot overflow an integer.
    double cells = 0, lpRows = 0;
    for (int64_t b = 0; b < f.nBlocks; ++b) {
        const double d = static_cast<double>(f.blockSizes[b]);
        if (d > 0)
            cells += d * d;
        else
            lpRows -= d;
    }
    // The check below builds dense d x d matrices, so larger files pass unconverted: one block of
    // order 256 (65536 cells) is still checked, 257 is not.
    if (cells > 65536 || lpRows > 65536 || f.m > 2048) return "";
    SdpaProblem P;
    SdpaError err;
    if (!sdpaToProblem(f, &P, &err)) return std::string("conversion failed: ") + err.message;
    std::string failure;
    // Maps a block of the file to its LMI; blocks without one keep -1, and their entries are not
    // compared.
    std::vector<int64_t> lmiOf(static_cast<size_t>(f.nBlocks), -1);
    for (int l = 0; l < P.problem.nLmi; ++l) lmiOf[static_cast<size_t>(P.lmiBlock[l])] = l;
    for (int l = 0; l < P.problem.nLmi && failure.empty(); ++l) {
        const SdpLmi& L = P.problem.lmi[l];
        const int d = L.d;
        const size_t dd = static_cast<size_t>(d) * d;
        std::vector<double> ref(dd, 0.0), scale(dd, 0.0), cols(dd, 0.0), at(dd, 0.0);
        // Fixed test point: k = 0 gives -1, which subtracts F_0; k = 1, 2, 3, 4 give 1/2, 1/3, 1,
        // 1/2.
        auto x = [](int64_t k) { return k == 0 ? -1.0 : 1.0 / static_cast<double>(1 + k % 3); };
        for (int64_t t = 0; t < f.nEntries; ++t) {
            const SdpaEntry& e = f.entries[t];
            if (lmiOf[static_cast<size_t>(e.block)] != l) continue;
            // An off-diagonal entry stands for both triangles, a diagonal one must be added once.
            // With d = 3, row 0 and column 2 fill cells 6 and 2.
            for (int mirror = 0; mirror < (e.row == e.col ? 1 : 2); ++mirror) {
                const size_t q =
                    mirror ? static_cast<size_t>(e.col + e.row * d) : static_cast<size_t>(e.row + e.col * d);
                ref[q] += x(e.matrix) * e.value;
                scale[q] += std::fabs(x(e.matrix) * e.value);
            }
        }
        // Both sums start from the constant term, which therefore has to equal -F_0 for the
        // comparison to hold.
        for (size_t q = 0; q < dd; ++q) cols[q] = at[q] = L.constTerm[q];
        int64_t plus = 0, minus = 0;
        for (int64_t k = 0; k < f.m; ++k) {
            const int64_t np = static_cast<int64_t>(L.scalarCounts[k]),
                          nm = static_cast<int64_t>(L.scalarCounts[f.m + k]);
            // Plus columns come first, then minus columns with the sign turned. With np = 2 and nm
            // = 1, c = 2 reads the minus column at offset 0.
            for (int64_t c = 0; c < np + nm; ++c) {
                const double* u =
                    c < np ? L.scalarPlusColumns + (plus + c) * d : L.scalarMinusColumns + (minus + c - np) * d;
                const double s = (c < np ? 1 : -1) * x(k + 1);
                for (int j = 0; j < d; ++j)
                    for (int i = 0; i < d; ++i) cols[static_cast<size_t>(i + j * d)] += s * u[i] * u[j];
            }
            plus += np;
            minus += nm;
            for (int64_t q = L.At.colStart[k]; q < L.At.colStart[k + 1]; ++q) {
                // Rows must rise strictly within a column, which also rules out repeats; the range
                // is tested before the row indexes the dense sum.
                if (L.At.rowIndex[q] < 0 || L.At.rowIndex[q] >= static_cast<int64_t>(dd) ||
                    (q > L.At.colStart[k] && L.At.rowIndex[q] <= L.At.rowIndex[q - 1]))
                    return format("At: row %lld of column %lld out of order or range", L.At.rowIndex[q], k);
                at[static_cast<size_t>(L.At.rowIndex[q])] += x(k + 1) * L.At.value[q];
            }
        }
        if (plus != L.scalarPlusCols || minus != L.scalarMinusCols)
            failure = format("block %lld: the counts do not add up to the columns (%lld)", l, plus + minus);
        // The tolerance scales with the largest sum of absolute terms, not with the result, so
        // cancellation between terms does not make it too strict.
        double top = 0;
        for (size_t q = 0; q < dd; ++q) top = std::fmax(top, scale[q]);
        if (!std::isfinite(top)) continue;  // values near the largest doubles: the sums overflow
        for (size_t q = 0; q < dd && failure.empty(); ++q) {
            const double tol = 1e-9 * top + 1e-300;
            // Written as a negated <= so that NaN fails too. At gets the tighter bound; the factor
            // columns, rebuilt from products, get 1e-9. The added 1e-300 keeps the bound positive
            // for an all-zero block.
            if (!(std::fabs(at[q] - ref[q]) <= 1e-12 * top + 1e-300))
                failure = format("block %lld: At differs from the entries at %lld", l, static_cast<long long>(q));
            else if (!(std::fabs(cols[q] - ref[q]) <= tol))
                failure = format("block %lld: the factor columns differ from the entries at %lld", l,
                                 static_cast<long long>(q));
        }
    }
    releaseSdpaProblem(&P);
    return failure;
}

}  // namespace

// Later checks overwrite an earlier failure, so a memory fault is reported ahead of a wrong
// result.
std::string sdpaFuzzCheck(const uint8_t* data, size_t size, bool verbose) {
    Counting count;
    SdpaAllocator a;
    a.allocate = countingAllocate;
    a.release = countingRelease;
    a.context = &count;
    SdpaFile f;
    SdpaError e;
    const bool ok = readSdpaText(reinterpret_cast<const char*>(data), size, "fuzz", &a, &f, &e);
    int64_t lines = 1;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
    std::string failure;
    if (verbose) std::fprintf(stderr, "%s\n", ok ? "read" : e.message);
    if (!ok) {
        bool known = false;
        for (const char* r : kReasons) known = known || std::strcmp(r, e.id) == 0;
        if (!known) failure = std::string("unknown reason ") + e.id;
        if (std::strcmp(e.id, "outOfMemory") != 0 && (e.line < 1 || e.line > lines))
            failure = format("line %lld outside the %lld lines of the text", e.line, lines);
    } else {
        if (f.m < 1 || f.nBlocks < 1) failure = "read with m or nBlocks below 1";
        // Compares neighbours only, so it relies on equal entries standing next to each other.
        for (int64_t t = 1; t < f.nEntries && failure.empty(); ++t) {
            const SdpaEntry &p = f.entries[t - 1], &q = f.entries[t];
            if (p.matrix == q.matrix && p.block == q.block && p.row == q.row && p.col == q.col)
                failure = format("a duplicate read at lines %lld and %lld", p.line, q.line);
        }
        if (failure.empty()) failure = checkConversion(f);
        releaseSdpa(&f);
    }
    // What the text can hold: 48 bytes an entry of at least 10 bytes, 8 a
    // number of at least 2, each array at most doubled.
    if (count.peak > 32 * size + 4096)
        failure = format("peak memory %lld bytes for a text of %lld", static_cast<long long>(count.peak),
                         static_cast<long long>(size));
    // Holds for both outcomes: after a failed read nothing is released here, so the reader must
    // have given everything back itself.
    if (count.live != 0)
        failure = format("%lld bytes left allocated (%lld blocks)", static_cast<long long>(count.live),
                         static_cast<long long>(count.blocks.size()));
    if (count.foreign) failure = "released a block it was not given";
    return failure;
}
