// The command line oxsdp: reads an SDPA sparse file (.dat-s) with the reader
// of sdpa/, solves it with the solver core, which prints its header, one
// line per iteration and its closing line (sdp/report.h), then prints a
// summary; --out writes x and the dual matrices. Options go through
// sdpSetOption, so a value is refused exactly as ox_sdp refuses it. Exit
// codes: 0 solved, 1 inaccurate, 2 bad input (file, option, or a problem too
// large for memory), 3 infeasible, 4 unbounded, 5 stalled or limit.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdp/solver.h"
#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

#ifndef OX_VERSION
// Used when the build passes no OX_VERSION of its own; --version then prints "oxsdp unknown".
#define OX_VERSION "unknown"
#endif

namespace {

// Scripts see these numbers and the help text spells them out, so a change here must be made there
// too. exitBadInput also covers a solve that sdpSolve refuses and an --out file that cannot be
// opened or written.
enum { exitSolved = 0, exitInaccurate = 1, exitBadInput = 2, exitInfeasible = 3, exitUnbounded = 4, exitOther = 5 };

int exitCode(SdpStatus s) {
    switch (s) {
        case sdpSolved:
            return exitSolved;
        case sdpInaccurate:
            return exitInaccurate;
        case sdpInfeasible:
            return exitInfeasible;
        case sdpUnbounded:
            return exitUnbounded;
        // Any status other than the four above ends here, so a status added to the enum later
        // exits with 5 until it gets a case of its own.
        default:
            return exitOther;
    }
}

// What each option of sdpOptionNames means, for --help.
struct OptionHelp {
    // Must equal the spelling in sdpOptionNames ("maxIter", not "max-iter"), because printHelp
    // matches the two with strcmp.
    const char* name;
    const char* arg;
    const char* text;
};
// printHelp walks sdpOptionNames and looks each name up here, so the order of these rows has no
// effect. An option without a row is still listed, with VALUE as its argument and no text.
const OptionHelp kOptionHelp[] = {
    {"tol", "T", "stop when the relative gap and both residuals are below T"},
    {"gapTol", "T", "the relative gap's own tolerance (default: --tol)"},
    {"presTol", "T", "the primal residual's own tolerance (default: --tol)"},
    {"dresTol", "T", "the dual residual's own tolerance (default: --tol)"},
    {"reducedTol", "T", "status inaccurate when --tol is out of reach but the best point meets T"},
    {"maxIter", "N", "status limit after N iterations"},
    {"step", "S", "fraction of the largest step to the boundary, 0 < S < 1"},
    {"verbose", "0|1", "1: the header, one line per iteration, the closing line; --quiet is --verbose 0"},
    {"method", "NAME", "auto, nt (primal-dual) or dual (dual scaling)"},
};

// "maxIter" -> "max-iter": the command line's spelling of an option name.
std::string dashed(const char* name) {
    // Each capital becomes a dash and its small letter, so "reducedTol" gives "reduced-tol"; a
    // name without capitals, such as "step", comes back unchanged.
    std::string out;
    for (const char* c = name; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z') {
            out += '-';
            out += static_cast<char>(*c - 'A' + 'a');
        } else {
            out += *c;
        }
    }
    return out;
}

// Reads the defaults off a freshly constructed SdpSettings, so the help follows the struct when a
// default changes. An empty string means that there is no default to show.
std::string defaultValue(const char* name) {
    const SdpSettings s;
    char buf[64];
    if (std::strcmp(name, "method") == 0)
        return s.method == sdpMethodNt ? "nt" : s.method == sdpMethodDual ? "dual" : "auto";
    // Fixed rather than read from the struct, because main sets verbose to 1 before it applies the
    // options.
    if (std::strcmp(name, "verbose") == 0) return "1";
    // maxIter is widened to double so that one format serves all the numbers; a name this chain
    // does not know yields NAN, which the next test turns into an empty string.
    const double v = std::strcmp(name, "tol") == 0          ? s.tol
                     : std::strcmp(name, "gapTol") == 0     ? s.gapTol
                     : std::strcmp(name, "presTol") == 0    ? s.presTol
                     : std::strcmp(name, "dresTol") == 0    ? s.dresTol
                     : std::strcmp(name, "reducedTol") == 0 ? s.reducedTol
                     : std::strcmp(name, "maxIter") == 0    ? s.maxIter
                     : std::strcmp(name, "step") == 0       ? s.step
                                                            : NAN;
    // A tolerance of 0 shows no default: the help text of gapTol, presTol and dresTol already says
    // that they fall back to --tol. The match is case-sensitive, so "tol" itself does not contain
    // "Tol" and would be shown even at 0.
    if (std::isnan(v) || (v == 0 && std::strstr(name, "Tol") != nullptr)) return "";
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

void printHelp() {
    std::printf(
        "usage: oxsdp FILE.dat-s [options]\n"
        "\n"
        "Solves the semidefinite program of an SDPA sparse file,\n"
        "  minimise c'x  subject to  x_1 F_1 + ... + x_m F_m - F_0 >= 0,\n"
        "printing a header (the sizes, the method, the tolerances), one line per\n"
        "iteration, a closing line, and a summary: status, primal and dual objective,\n"
        "relative gap, primal and dual residual, iterations, time, peak memory.\n"
        "\n"
        "options (--name VALUE or --name=VALUE):\n");
    // sdpOptionNames ends with a null pointer, which is what stops this loop and the ones in
    // optionName and applyOptions.
    for (int k = 0; sdpOptionNames[k] != nullptr; ++k) {
        const char* name = sdpOptionNames[k];
        const OptionHelp* h = nullptr;
        for (const OptionHelp& o : kOptionHelp)
            if (std::strcmp(o.name, name) == 0) h = &o;
        // For maxIter this gives "--max-iter N", which the next printf pads to 22 columns so that
        // the texts line up.
        const std::string flag = "--" + dashed(name) + " " + (h ? h->arg : "VALUE");
        const std::string def = defaultValue(name);
        // The last three strings are all empty when there is no default, so the line then ends
        // right after the text.
        std::printf("  %-22s %s%s%s%s\n", flag.c_str(), h ? h->text : "", def.empty() ? "" : " (default ", def.c_str(),
                    def.empty() ? "" : ")");
    }
    std::printf(
        "  %-22s no header, iteration lines or closing line; the summary only\n"
        "  %-22s write x and the dual matrices to FILE (format below)\n"
        "  %-22s this text; --version the version\n"
        "\n"
        "exit status: 0 solved, 1 inaccurate, 2 bad input (an unreadable or malformed file,\n"
        "reported as FILE:LINE: reason on stderr; a bad option; a problem too large for\n"
        "memory), 3 infeasible, 4 unbounded, 5 stalled or iteration limit.\n"
        "\n"
        "--out FILE is plain text: lines starting with # are comments (the file, status\n"
        "and objectives); then \"x M\" and M lines of x_1..x_m; then for each block b of\n"
        "the file, in order, \"Z b n\" and n lines of n numbers (the dual matrix of\n"
        "block b, full and symmetric), or for a diagonal block \"Z b -n\" and one line of\n"
        "its n diagonal entries. Numbers are written with 17 significant digits. When\n"
        "the status is infeasible, the Z are the certificate; when unbounded, x is the\n"
        "direction.\n",
        "--quiet", "--out FILE", "--help");
}

// fmt must be a literal with at most two %s; text from the command line goes in as a or b, never
// as the format. With one %s the extra argument is ignored by fprintf.
int badUsage(const char* fmt, const char* a, const char* b = "") {
    std::fprintf(stderr, "oxsdp: ");
    std::fprintf(stderr, fmt, a, b);
    std::fprintf(stderr, "\n(oxsdp --help lists the options)\n");
    return exitBadInput;
}

struct Options {
    // file and out point into argv or stay null; they own nothing and remain valid for the whole
    // run.
    const char* file = nullptr;
    const char* out = nullptr;
    bool help = false, version = false, quiet = false;
    // name=value pairs of sdpOptionNames, in table order once parsed
    std::vector<std::pair<std::string, std::string>> values;
};

// The option of sdpOptionNames whose dashed form is `flag` (without "--").
const char* optionName(const std::string& flag) {
    // Both spellings are accepted, --max-iter and --maxIter. The returned pointer is the table's
    // own entry, so callers get the undashed name whichever way it was typed.
    for (int k = 0; sdpOptionNames[k] != nullptr; ++k)
        if (dashed(sdpOptionNames[k]) == flag || flag == sdpOptionNames[k]) return sdpOptionNames[k];
    return nullptr;
}

// Fills *o from argv; on a misuse prints the reason and returns false.
bool parseArguments(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An argument shorter than two characters counts as a file name, so an empty string or a
        // lone "-" lands here and not among the options.
        if (arg.size() < 2 || arg[0] != '-' || arg == "-") {
            if (o->file != nullptr) {
                badUsage("one FILE only (got '%s' and '%s')", o->file, argv[i]);
                return false;
            }
            o->file = argv[i];
            continue;
        }
        // Only a flag is set and parsing goes on, so a bad option later on the line still ends in
        // a usage error instead of the help.
        if (arg == "-h" || arg == "--help") {
            o->help = true;
            continue;
        }
        if (arg == "--version") {
            o->version = true;
            continue;
        }
        if (arg == "-q" || arg == "--quiet") {
            o->quiet = true;
            continue;
        }
        const size_t eq = arg.find('=');
        const bool dashes = arg.compare(0, 2, "--") == 0;
        // The name lies between the dashes and the first '='. For "--tol=1e-8" eq is 5, so 3
        // characters from position 2 give "tol"; without '=' the count stays npos and substr takes
        // the rest. An argument with a single dash leaves flag empty and is refused below as
        // unknown.
        const std::string flag = dashes ? arg.substr(2, eq == std::string::npos ? eq : eq - 2) : "";
        const char* name = dashes ? optionName(flag) : nullptr;
        const bool isOut = flag == "out";
        if (name == nullptr && !isOut) {
            badUsage("unknown option '%s'", argv[i]);
            return false;
        }
        std::string value;
        if (eq != std::string::npos) {
            // Only the first '=' splits, so "--out=a=b" names the file "a=b".
            value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, which lets negative numbers
            // through but also means that "--out --quiet" writes to a file called "--quiet". i now
            // stands on the value, which the assignment to o->out relies on.
            value = argv[++i];
        } else {
            badUsage("option '%s' needs a value", argv[i]);
            return false;
        }
        if (isOut) {
            if (value.empty()) {
                badUsage("option '--out' needs a file name%s", "");
                return false;
            }
            // Points into argv and not into value, whose storage ends with this pass of the loop.
            o->out = eq != std::string::npos ? argv[i] + eq + 1 : argv[i];
        } else {
            // Pairs are appended in command-line order with repeats kept; applyOptions sorts out
            // both the order and the repeats.
            o->values.emplace_back(name, value);
        }
    }
    return true;
}

// Applies the name=value pairs in the order of sdpOptionNames (tol before
// reducedTol, as ox_sdp takes them), each through sdpSetOption; the last
// given of one name wins.
bool applyOptions(const Options& o, SdpSettings* s) {
    for (int k = 0; sdpOptionNames[k] != nullptr; ++k) {
        const char* name = sdpOptionNames[k];
        const std::string* value = nullptr;
        // There is no break, so a later match replaces an earlier one: "--tol 1e-6 --tol 1e-8"
        // leaves 1e-8. The pointer stays valid because o.values does not change here.
        for (const auto& nv : o.values)
            if (nv.first == name) value = &nv.second;
        if (value == nullptr) continue;
        SdpError err;
        bool ok;
        if (std::strcmp(name, "method") == 0) {
            // The method is a name and not a number, so it has its own setter and skips strtod.
            ok = sdpSetMethod(s, value->c_str(), &err);
        } else {
            char* end = nullptr;
            errno = 0;
            const double v = std::strtod(value->c_str(), &end);
            // The whole value must be consumed: "10x" stops at 'x' and is refused. The empty
            // string needs its own test, since strtod stops at its terminator and returns 0.
            // Whether a number is in range is left to sdpSetOption.
            if (value->empty() || end == nullptr || *end != '\0') {
                const std::string flag = "--" + dashed(name);
                badUsage("option '%s' needs a number (it is '%s')", flag.c_str(), value->c_str());
                return false;
            }
            ok = sdpSetOption(s, name, v, &err);
        }
        if (!ok) {
            const std::string flag = "--" + dashed(name);
            badUsage("option '%s': %s", flag.c_str(), err.message);
            return false;
        }
    }
    // Done after the loop, so --quiet wins over --verbose 1 wherever the two stand on the command
    // line.
    if (o.quiet) s->verbose = 0;
    return true;
}

void printLine(const char* text, void*) {
    const size_t n = std::strlen(text);
    std::fputs(text, stdout);
    // Adds a line end only where the text lacks one, so lines come out neither joined nor
    // double-spaced.
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stdout);
    // Without the flush, a piped or redirected stdout would hold the iteration lines back in its
    // buffer during a long solve.
    std::fflush(stdout);
}

// The outputs of one solve, sized by sdpOutputSizes; Z and z only when they
// are written out.
struct Outputs {
    // The order of each dual matrix, filled in by sdpOutputSizes; makeOutputs sizes Zdata from it.
    std::vector<int> zOrder;
    SdpSizes sizes{};
    std::vector<double> x, zLp, y, zlo, zup;
    // Zdata owns the matrices and Z holds the raw pointers to them that the solver gets. SdpResult
    // points into this struct, so it must outlive the result, and its vectors must not be resized
    // after makeOutputs.
    std::vector<std::vector<double>> Zdata;
    std::vector<double*> Z;
};

void makeOutputs(const SdpProblem& p, bool duals, Outputs* o, SdpResult* r) {
    // One entry per LMI block, floor and ceil, plus a spare. The spare, here and in the arrays
    // below, keeps the vector non-empty so that data() is usable even when the count is 0.
    o->zOrder.assign(static_cast<size_t>(p.nLmi + p.nFloor + p.nCeil) + 1, 0);
    sdpOutputSizes(p, o->zOrder.data(), &o->sizes);
    o->x.assign(static_cast<size_t>(o->sizes.N) + 1, 0.0);
    r->x = o->x.data();
    // Without --out the dual pointers in *r keep the values SdpResult gave them, and no memory
    // goes into matrices nobody prints.
    if (!duals) return;
    // A matrix of order 3 gets 3 * 3 + 1 = 10 doubles. The factors are widened before the product,
    // so a large order does not overflow int.
    for (int k = 0; k < o->sizes.nZ; ++k)
        o->Zdata.emplace_back(static_cast<size_t>(o->zOrder[k]) * static_cast<size_t>(o->zOrder[k]) + 1, 0.0);
    for (auto& z : o->Zdata) o->Z.push_back(z.data());
    o->zLp.assign(static_cast<size_t>(o->sizes.nl) + 1, 0.0);
    o->y.assign(static_cast<size_t>(o->sizes.ne) + 1, 0.0);
    o->zlo.assign(static_cast<size_t>(o->sizes.nScalar) + 1, 0.0);
    o->zup.assign(static_cast<size_t>(o->sizes.nScalar) + 1, 0.0);
    r->Z = o->Z.empty() ? nullptr : o->Z.data();
    r->z = o->zLp.data();
    r->y = o->y.data();
    r->zlo = o->zlo.data();
    r->zup = o->zup.data();
}

// The --out file (format in --help): x, then one dual matrix per block of
// the file, LMI blocks from Z, diagonal blocks from the LP duals in file order.
bool writeSolution(std::FILE* f, const char* source, const SdpaFile& file, const SdpaProblem& sp, const Outputs& o,
                   const SdpResult& r) {
    std::fprintf(f, "# oxsdp solution of %s\n", source);
    std::fprintf(f, "# status %s, primal objective %.17g, dual objective %.17g\n", sdpStatusName(r.status), r.primal,
                 r.dual);
    std::fprintf(f, "x %lld\n", static_cast<long long>(o.sizes.N));
    for (int64_t i = 0; i < o.sizes.N; ++i) std::fprintf(f, "%.17g\n", o.x[static_cast<size_t>(i)]);
    // The position in zLp where the next diagonal block starts. With block sizes 3, -2, -4 the
    // second block reads entries 0 and 1 and the third entries 2 to 5; this needs the LP rows in
    // the file's block order.
    int64_t lpRow = 0;
    for (int64_t b = 0; b < file.nBlocks; ++b) {
        const int64_t size = file.blockSizes[b];
        // SDPA marks a diagonal block by a negative size, so -size is its number of entries.
        if (size < 0) {
            std::fprintf(f, "Z %lld %lld\n", static_cast<long long>(b + 1), static_cast<long long>(size));
            for (int64_t i = 0; i < -size; ++i)
                std::fprintf(f, "%s%.17g", i ? " " : "", o.zLp[static_cast<size_t>(lpRow + i)]);
            std::fputc('\n', f);
            lpRow += -size;
            continue;
        }
        // LMI blocks are numbered without the diagonal ones, so the file's block b has to be
        // looked up in lmiBlock. If none matches, k stays -1 and zeros are written, which keeps
        // the promised n lines of n numbers.
        int k = -1;
        for (int t = 0; t < sp.problem.nLmi; ++t)
            if (sp.lmiBlock[t] == b) k = t;
        std::fprintf(f, "Z %lld %lld\n", static_cast<long long>(b + 1), static_cast<long long>(size));
        const double* Z =
            k >= 0 && k < static_cast<int>(o.Zdata.size()) ? o.Zdata[static_cast<size_t>(k)].data() : nullptr;
        for (int64_t i = 0; i < size; ++i) {
            for (int64_t j = 0; j < size; ++j) std::fprintf(f, "%s%.17g", j ? " " : "", Z ? Z[i + j * size] : 0.0);
            std::fputc('\n', f);
        }
    }
    // The stream's error flag is sticky, so this one test covers the fprintf calls above. Data
    // still in the buffer can fail later, which is why solveRead also tests fclose.
    return std::ferror(f) == 0;
}

void printSummary(const SdpResult& r, double readSeconds) {
    std::printf("status: %s\n", sdpStatusName(r.status));
    if (r.reason[0] != '\0') std::printf("reason: %s\n", r.reason);
    std::printf("primal objective: %.10e\n", r.primal);
    std::printf("dual objective: %.10e\n", r.dual);
    std::printf("relative gap: %.2e\n", r.relgap);
    std::printf("primal residual: %.2e\n", r.pres);
    std::printf("dual residual: %.2e\n", r.dres);
    std::printf("iterations: %d\n", r.iterations);
    std::printf("time: %.4f s (reading the file: %.4f s)\n", r.time, readSeconds);
    // Decimal megabytes: 2500000 bytes print as 2.50 MB.
    std::printf("peak memory: %.2f MB (the solver's own arrays)\n", r.peakBytes / 1e6);
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Checks, solves and reports a problem read from o.file; the exit code. The
// --out file is opened once the input is read (so that naming the input
// itself loses nothing) and before the solve (so that an unwritable path
// fails at once).
int solveRead(const Options& o, const SdpSettings& settings, const SdpaFile& file, const SdpaProblem& sp,
              double readSeconds) {
    SdpError err;
    // Comes before makeOutputs and fopen, so a refused problem neither sizes any array nor
    // truncates an existing --out file.
    if (!sdpCheck(sp.problem, &err)) {
        std::fprintf(stderr, "%s: %s (%s)\n", o.file, err.message, err.id);
        return exitBadInput;
    }
    std::FILE* out = nullptr;
    // out is assigned only when --out was given, so from here on a null out means "no file wanted"
    // and not a failed open.
    if (o.out != nullptr && (out = std::fopen(o.out, "w")) == nullptr) {
        std::fprintf(stderr, "oxsdp: cannot write '%s': %s\n", o.out, std::strerror(errno));
        return exitBadInput;
    }
    Outputs outputs;
    SdpResult r;
    makeOutputs(sp.problem, out != nullptr, &outputs, &r);
    SdpOutput lines;
    lines.line = printLine;
    // A false return means there is no result to report, so the summary is skipped; an --out file
    // opened above stays behind empty.
    if (!sdpSolve(sp.problem, settings, SdpMemory(), lines, &r, &err)) {
        std::fprintf(stderr, "oxsdp: %s: %s (%s)\n", o.file, err.message, err.id);
        if (out != nullptr) std::fclose(out);
        return exitBadInput;
    }
    printSummary(r, readSeconds);
    if (out == nullptr) return exitCode(r.status);
    bool written = writeSolution(out, o.file, file, sp, outputs, r);
    // fclose stands first so that it runs even after a failed write; with the operands swapped, &&
    // would skip it and leave the file open.
    written = std::fclose(out) == 0 && written;
    // A failed write replaces the solver's exit code by 2, although the summary with the true
    // status is already on stdout.
    if (!written) {
        std::fprintf(stderr, "oxsdp: writing '%s' failed: %s\n", o.out, std::strerror(errno));
        return exitBadInput;
    }
    return exitCode(r.status);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArguments(argc, argv, &o)) return exitBadInput;
    // Help and version are answered before the test for a missing FILE, so both work alone; when
    // both are given, help wins.
    if (o.help) {
        printHelp();
        return exitSolved;
    }
    if (o.version) {
        std::printf("oxsdp %s\n", OX_VERSION);
        return exitSolved;
    }
    if (o.file == nullptr) {
        std::fprintf(stderr, "usage: oxsdp FILE.dat-s [options]   (oxsdp --help lists the options)\n");
        return exitBadInput;
    }
    SdpSettings settings;
    // Must precede applyOptions, or it would overwrite --verbose 0 and --quiet.
    settings.verbose = 1;
    if (!applyOptions(o, &settings)) return exitBadInput;

    const auto t0 = std::chrono::steady_clock::now();
    SdpaFile file;
    SdpaError readErr;
    if (!readSdpaFile(o.file, nullptr, &file, &readErr)) {
        std::fprintf(stderr, "%s\n", readErr.message);
        return exitBadInput;
    }
    SdpaProblem sp;
    const bool converted = sdpaToProblem(file, &sp, &readErr);
    // Taken before the failure test, so the time covers both reading and conversion.
    const double readSeconds = secondsSince(t0);
    if (!converted) {
        // The conversion's refusals (sizes past the solver's ints) name no
        // line of the file: the file alone, as the solve's errors do.
        std::fprintf(stderr, "%s: %s (%s)\n", o.file, readErr.message, readErr.id);
        releaseSdpa(&file);
        return exitBadInput;
    }
    const int code = solveRead(o, settings, file, sp, readSeconds);
    // solveRead reads both sp and file, for the solve and for --out, so they are released only
    // after it. It reports failures by return code, so its early exits pass through here too.
    releaseSdpaProblem(&sp);
    releaseSdpa(&file);
    return code;
}
