// The SDPA sparse reader: one pass over the text, line by line, for the
// header and the entries; then one sort of the entries for the duplicates.
#include "sdpa/reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#ifndef S_ISREG
#define S_ISREG(mode) (((mode)&S_IFMT) == S_IFREG)
#endif
#ifndef S_ISDIR
#define S_ISDIR(mode) (((mode)&S_IFMT) == S_IFDIR)
#endif

namespace {

const int64_t kSaturated = std::numeric_limits<int64_t>::max();
// The block sizes must add up to at most this (so that offsets and n + 1 fit).
const int64_t kMaxOrder = int64_t(1) << 62;

void* mallocBlock(size_t bytes, void*) { return std::malloc(bytes ? bytes : 1); }
void freeBlock(void* p, void*) { std::free(p); }

SdpaAllocator resolved(const SdpaAllocator* a) {
    SdpaAllocator r;
    if (a && a->allocate && a->release) r = *a;
    if (!r.allocate || !r.release) {
        r.allocate = mallocBlock;
        r.release = freeBlock;
        r.context = nullptr;
    }
    return r;
}

// A growing array of elements of one size: doubled when full, so the memory
// is at most twice what the text has given so far.
struct Grow {
    char* data = nullptr;
    size_t count = 0, capacity = 0;
};

bool reserveOne(Grow* g, size_t elementSize, const SdpaAllocator& a) {
    if (g->count < g->capacity) return true;
    size_t cap = g->capacity ? 2 * g->capacity : 16;
    if (cap > std::numeric_limits<size_t>::max() / elementSize) return false;
    char* p = static_cast<char*>(a.allocate(cap * elementSize, a.context));
    if (!p) return false;
    if (g->count) std::memcpy(p, g->data, g->count * elementSize);
    if (g->data) a.release(g->data, a.context);
    g->data = p;
    g->capacity = cap;
    return true;
}

void releaseGrow(Grow* g, const SdpaAllocator& a) {
    if (g->data) a.release(g->data, a.context);
    *g = Grow();
}

bool isBlank(unsigned char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f' || ch == '{' || ch == '}' || ch == '(' ||
           ch == ')' || ch == ',';
}

struct Token {
    const char* p = nullptr;
    size_t n = 0;
};

// The text, read one line at a time: the tokens of the current line.
struct Cursor {
    const char* text;
    size_t size;
    size_t pos = 0;    // start of the current line
    int64_t line = 1;  // its number
};

bool atEnd(const Cursor& c) { return c.pos >= c.size; }

// Splits the current line into at most maxTokens tokens (count holds how
// many the line has, even past maxTokens) and moves to the next line.
void takeLine(Cursor* c, Token* tok, int maxTokens, int64_t* count, int64_t* lineNo) {
    *lineNo = c->line;
    *count = 0;
    size_t i = c->pos;
    while (i < c->size && c->text[i] != '\n') {
        if (isBlank(static_cast<unsigned char>(c->text[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < c->size && c->text[i] != '\n' && !isBlank(static_cast<unsigned char>(c->text[i]))) ++i;
        if (*count < maxTokens) tok[*count] = Token{c->text + start, i - start};
        ++*count;
    }
    if (i < c->size) {  // at '\n': the next line exists, possibly empty
        c->pos = i + 1;
        ++c->line;
    } else {
        c->pos = c->size;
    }
}

// True when nothing but blanks and line ends is left.
bool onlyBlanksLeft(const Cursor& c) {
    for (size_t i = c.pos; i < c.size; ++i)
        if (c.text[i] != '\n' && !isBlank(static_cast<unsigned char>(c.text[i]))) return false;
    return true;
}

// A token that reads as a decimal number, [+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?,
// taken apart: digits before and after the point and the exponent
// (saturated far beyond any double's).
struct Decimal {
    bool negative = false;
    const char* intDigits = nullptr;
    size_t nInt = 0;
    const char* fracDigits = nullptr;
    size_t nFrac = 0;
    int64_t exponent = 0;
};

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool scanDecimal(const Token& t, Decimal* d) {
    size_t i = 0, n = t.n;
    const char* s = t.p;
    *d = Decimal();
    if (i < n && (s[i] == '+' || s[i] == '-')) d->negative = s[i++] == '-';
    d->intDigits = s + i;
    while (i < n && isDigit(s[i])) ++i, ++d->nInt;
    if (i < n && s[i] == '.') {
        ++i;
        d->fracDigits = s + i;
        while (i < n && isDigit(s[i])) ++i, ++d->nFrac;
    }
    if (d->nInt + d->nFrac == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        if (i >= n || !isDigit(s[i])) return false;
        int64_t e = 0;
        while (i < n && isDigit(s[i])) {
            if (e < 1000000000) e = 10 * e + (s[i] - '0');
            ++i;
        }
        d->exponent = neg ? -e : e;
    }
    return i == n;
}

// Digit t of the digits before and after the point taken together.
int digitAt(const Decimal& d, int64_t t) {
    if (t < 0) return 0;
    if (static_cast<size_t>(t) < d.nInt) return d.intDigits[t] - '0';
    if (static_cast<size_t>(t) < d.nInt + d.nFrac) return d.fracDigits[t - d.nInt] - '0';
    return 0;
}

// Whether the number is whole exactly as written, and its value (saturated
// at +-(2^63 - 1)). Digit t has the place value 10^(point - 1 - t).
bool wholeValue(const Decimal& d, int64_t* value) {
    const int64_t nDigits = static_cast<int64_t>(d.nInt + d.nFrac);
    int64_t first = 0;
    while (first < nDigits && digitAt(d, first) == 0) ++first;
    *value = 0;
    if (first == nDigits) return true;
    int64_t last = nDigits - 1;
    while (digitAt(d, last) == 0) --last;
    const int64_t point = static_cast<int64_t>(d.nInt) + d.exponent;
    if (last >= point) return false;  // a nonzero digit after the point
    if (point - first > 19) {
        *value = d.negative ? -kSaturated : kSaturated;
        return true;
    }
    uint64_t v = 0;
    for (int64_t t = first; t < point; ++t) {
        const uint64_t dgt = static_cast<uint64_t>(digitAt(d, t));
        if (v > (static_cast<uint64_t>(kSaturated) - dgt) / 10) {
            v = static_cast<uint64_t>(kSaturated);
            break;
        }
        v = 10 * v + dgt;
    }
    *value = d.negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

// The double a decimal token stands for; false when it is too large for a
// double (a value too small for one reads as 0, as a host's conversion does).
bool doubleValue(const Token& t, const Decimal& d, double* value) {
    const char* b = t.p;
    if (*b == '+') ++b;
    auto r = std::from_chars(b, t.p + t.n, *value);
    if (r.ec == std::errc()) return true;
    int64_t first = 0;
    const int64_t nDigits = static_cast<int64_t>(d.nInt + d.nFrac);
    while (first < nDigits && digitAt(d, first) == 0) ++first;
    if (static_cast<int64_t>(d.nInt) + d.exponent - first > 0) return false;
    *value = d.negative ? -0.0 : 0.0;
    return true;
}

bool isNonFiniteWord(const Token& t) {
    size_t i = (t.n > 0 && (t.p[0] == '+' || t.p[0] == '-')) ? 1 : 0;
    const char* words[] = {"nan", "inf", "infinity"};
    for (const char* w : words) {
        size_t len = std::strlen(w);
        if (t.n - i != len) continue;
        bool same = true;
        for (size_t k = 0; k < len && same; ++k) {
            char ch = t.p[i + k];
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            same = ch == w[k];
        }
        if (same) return true;
    }
    return false;
}

// A token for a message: at most 40 bytes, bytes outside printable ASCII as
// \xNN, so that any text can be named safely.
void quote(const Token& t, char* out, size_t size) {
    size_t o = 0;
    const size_t shown = t.n > 40 ? 40 : t.n;
    for (size_t i = 0; i < shown && o + 5 < size; ++i) {
        unsigned char ch = static_cast<unsigned char>(t.p[i]);
        if (ch >= 0x20 && ch < 0x7f) {
            out[o++] = static_cast<char>(ch);
        } else {
            std::snprintf(out + o, size - o, "\\x%02X", ch);
            o += 4;
        }
    }
    if (shown < t.n && o + 4 < size) {
        std::memcpy(out + o, "...", 3);
        o += 3;
    }
    out[o] = '\0';
}

struct Reader {
    Cursor cur;
    const char* name;
    SdpaAllocator alloc;
    SdpaError* error;
};

bool fail(Reader* r, int64_t line, const char* id, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
bool fail(Reader* r, int64_t line, const char* id, const char* fmt, ...) {
    SdpaError* e = r->error;
    std::snprintf(e->id, sizeof e->id, "%s", id);
    e->line = line;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(e->text, sizeof e->text, fmt, ap);
    va_end(ap);
    if (line > 0)
        std::snprintf(e->message, sizeof e->message, "%s:%" PRId64 ": %s", r->name, line, e->text);
    else
        std::snprintf(e->message, sizeof e->message, "%s: %s", r->name, e->text);
    return false;
}

// The value of one token of a header list or an entry: a decimal number
// (notNumber, notFinite otherwise); for integer places whole as written.
bool readDouble(Reader* r, const Token& t, int64_t line, const char* what, double* v) {
    Decimal d;
    char q[200];
    if (!scanDecimal(t, &d)) {
        quote(t, q, sizeof q);
        if (isNonFiniteWord(t)) return fail(r, line, "notFinite", "%s%s\"%s\"", what, *what ? ": " : "", q);
        return fail(r, line, "notNumber", "%s%s\"%s\" is not a number", what, *what ? ": " : "", q);
    }
    if (!doubleValue(t, d, v)) {
        if (*what) return fail(r, line, "notFinite", "%s: a number too large for a double", what);
        return fail(r, line, "notFinite", "the value is NaN or Inf");
    }
    return true;
}

bool readInteger(Reader* r, const Token& t, int64_t line, const char* what, int64_t* v, bool* whole) {
    Decimal d;
    char q[200];
    if (!scanDecimal(t, &d)) {
        quote(t, q, sizeof q);
        if (isNonFiniteWord(t)) return fail(r, line, "notFinite", "%s%s\"%s\"", what, *what ? ": " : "", q);
        return fail(r, line, "notNumber", "%s%s\"%s\" is not a number", what, *what ? ": " : "", q);
    }
    // A header integer past the largest double is refused as such; in an
    // entry it is out of range (its place check names it).
    double x = 0;
    if (*what && !doubleValue(t, d, &x)) return fail(r, line, "notFinite", "%s: a number too large for a double", what);
    *whole = wholeValue(d, v);
    return true;
}

bool isNote(const Token& t) { return t.p[0] == '=' || t.p[0] == '"' || t.p[0] == '*'; }

// The next token of the line that starts at or after *i (false at the line's
// end); *i moves past it.
bool nextToken(const Cursor& c, size_t* i, Token* t) {
    size_t k = *i;
    while (k < c.size && c.text[k] != '\n' && isBlank(static_cast<unsigned char>(c.text[k]))) ++k;
    if (k >= c.size || c.text[k] == '\n') {
        *i = k;
        return false;
    }
    const size_t s = k;
    while (k < c.size && c.text[k] != '\n' && !isBlank(static_cast<unsigned char>(c.text[k]))) ++k;
    *t = Token{c.text + s, k - s};
    *i = k;
    return true;
}

// Moves the cursor to the line after the one that holds position i.
void skipLine(Cursor* c, size_t i) {
    while (i < c->size && c->text[i] != '\n') ++i;
    if (i < c->size) {
        c->pos = i + 1;
        ++c->line;
    } else {
        c->pos = c->size;
    }
}

// The next `want` numbers of a header list from the current line on (blank
// lines skipped; the line that completes the list may end in a note, nothing
// else), appended to *out: integers (whole exactly as written) or reals.
// *last is the line that completed the list.
bool headerList(Reader* r, int64_t want, const char* what, bool integers, Grow* out, int64_t* last) {
    const size_t elem = integers ? sizeof(int64_t) : sizeof(double);
    int64_t got = 0;
    while (got < want) {
        if (atEnd(r->cur))
            return fail(r, r->cur.line, "truncated",
                        "the file ends before %s (%" PRId64 " of %" PRId64 " numbers read)", what, got, want);
        const int64_t line = r->cur.line;
        size_t i = r->cur.pos;
        Token tk;
        while (nextToken(r->cur, &i, &tk) && !isNote(tk)) {
            if (got == want) {
                int64_t numbers = got + 1;
                while (nextToken(r->cur, &i, &tk) && !isNote(tk)) ++numbers;
                return fail(r, line, "count", "%" PRId64 " numbers where %s needs %" PRId64, numbers, what, want);
            }
            if (!reserveOne(out, elem, r->alloc))
                return fail(r, 0, "outOfMemory", "out of memory reading %s (%" PRId64 " numbers)", what, got);
            if (integers) {
                int64_t v = 0;
                bool whole = true;
                if (!readInteger(r, tk, line, what, &v, &whole)) return false;
                if (!whole) {
                    char q[200];
                    quote(tk, q, sizeof q);
                    return fail(r, line, "notInteger", "%s: %s is not an integer", what, q);
                }
                reinterpret_cast<int64_t*>(out->data)[out->count++] = v;
            } else {
                double v = 0;
                if (!readDouble(r, tk, line, what, &v)) return false;
                reinterpret_cast<double*>(out->data)[out->count++] = v;
            }
            ++got;
        }
        skipLine(&r->cur, i);
        *last = line;
    }
    return true;
}

// One integer of the header (m, the number of blocks).
bool headerInteger(Reader* r, const char* what, int64_t* v, int64_t* last) {
    Grow one;
    const bool ok = headerList(r, 1, what, true, &one, last);
    if (ok) *v = reinterpret_cast<int64_t*>(one.data)[0];
    releaseGrow(&one, r->alloc);
    return ok;
}

bool entryBefore(const SdpaEntry& a, const SdpaEntry& b) {
    if (a.matrix != b.matrix) return a.matrix < b.matrix;
    if (a.block != b.block) return a.block < b.block;
    if (a.col != b.col) return a.col < b.col;
    if (a.row != b.row) return a.row < b.row;
    return a.line < b.line;
}

bool samePlace(const SdpaEntry& a, const SdpaEntry& b) {
    return a.matrix == b.matrix && a.block == b.block && a.col == b.col && a.row == b.row;
}

// One entry line of five tokens into *e, every check of its place done.
bool readEntry(Reader* r, const Token* tok, int64_t line, const SdpaFile& f, const int64_t* sizes, SdpaEntry* e) {
    int64_t v[4];
    bool whole[4];
    for (int t = 0; t < 4; ++t)
        if (!readInteger(r, tok[t], line, "", &v[t], &whole[t])) return false;
    double value = 0;
    if (!readDouble(r, tok[4], line, "", &value)) return false;
    if (!(whole[0] && whole[1] && whole[2] && whole[3]))
        return fail(r, line, "notInteger", "k, block, i and j must be integers");
    const int64_t k = v[0], b = v[1], i = v[2], j = v[3];
    if (k < 0 || k > f.m) return fail(r, line, "badMatrix", "matrix %" PRId64 " outside 0..%" PRId64, k, f.m);
    if (b < 1 || b > f.nBlocks) return fail(r, line, "badBlock", "block %" PRId64 " outside 1..%" PRId64, b, f.nBlocks);
    const int64_t size = sizes[b - 1];
    const int64_t order = size < 0 ? -size : size;
    if (i < 1 || j < 1 || i > order || j > order)
        return fail(r, line, "badIndex", "(%" PRId64 ", %" PRId64 ") outside block %" PRId64 " of order %" PRId64, i, j,
                    b, order);
    if (size < 0 && i != j)
        return fail(r, line, "offDiagonal", "(%" PRId64 ", %" PRId64 ") off the diagonal of diagonal block %" PRId64, i,
                    j, b);
    e->matrix = k;
    e->block = b - 1;
    e->row = (i < j ? i : j) - 1;
    e->col = (i < j ? j : i) - 1;
    e->value = value;
    e->line = line;
    return true;
}

bool parse(Reader* r, SdpaFile* f, Grow* sizes, Grow* c, Grow* entries) {
    Token tok[6];
    int64_t count = 0, line = 0;
    // Comment lines (and blank ones) at the top.
    while (!atEnd(r->cur)) {
        Cursor before = r->cur;
        takeLine(&r->cur, tok, 1, &count, &line);
        if (count > 0 && tok[0].p[0] != '"' && tok[0].p[0] != '*') {
            r->cur = before;
            break;
        }
    }
    int64_t last = 0;
    if (!headerInteger(r, "m", &f->m, &last)) return false;
    if (f->m <= 0) return fail(r, last, "empty", "m = %" PRId64 ": a problem needs at least one variable", f->m);
    if (!headerInteger(r, "the number of blocks", &f->nBlocks, &last)) return false;
    if (f->nBlocks <= 0)
        return fail(r, last, "empty", "%" PRId64 " blocks: a problem needs at least one block", f->nBlocks);
    if (!headerList(r, f->nBlocks, "block sizes", true, sizes, &last)) return false;
    const int64_t* bs = reinterpret_cast<const int64_t*>(sizes->data);
    int64_t order = 0;
    for (int64_t b = 0; b < f->nBlocks; ++b) {
        if (bs[b] == 0) return fail(r, last, "badBlock", "block %" PRId64 " has size 0", b + 1);
        const int64_t d = bs[b] < 0 ? -bs[b] : bs[b];
        if (d > kMaxOrder - order)
            return fail(r, last, "badBlock", "the block sizes add up to more than 2^62 (block %" PRId64 ")", b + 1);
        order += d;
    }
    f->order = order;
    if (!headerList(r, f->m, "c", false, c, &last)) return false;

    // Entries: five numbers on every line that is not blank.
    while (!atEnd(r->cur)) {
        takeLine(&r->cur, tok, 6, &count, &line);
        if (count == 0) continue;
        if (count != 5) {
            if (count < 5 && onlyBlanksLeft(r->cur))
                return fail(r, line, "truncated", "the file ends inside an entry (%" PRId64 " of 5 numbers)", count);
            return fail(r, line, "count", "%" PRId64 " numbers where an entry has 5 (k block i j value)", count);
        }
        if (!reserveOne(entries, sizeof(SdpaEntry), r->alloc))
            return fail(r, 0, "outOfMemory", "out of memory reading the entries (%zu read)", entries->count);
        SdpaEntry* e = reinterpret_cast<SdpaEntry*>(entries->data) + entries->count;
        if (!readEntry(r, tok, line, *f, bs, e)) return false;
        ++entries->count;
    }

    // The same place twice: adjacent after sorting; the earliest repeat is named.
    SdpaEntry* es = reinterpret_cast<SdpaEntry*>(entries->data);
    const size_t n = entries->count;
    if (n > 1) std::sort(es, es + n, entryBefore);
    size_t repeat = 0;
    for (size_t t = 1; t < n; ++t)
        if (samePlace(es[t - 1], es[t]) && (repeat == 0 || es[t].line < es[repeat].line)) repeat = t;
    if (repeat > 0) {
        const SdpaEntry& e = es[repeat];
        return fail(r, e.line, "duplicate",
                    "matrix %" PRId64 ", block %" PRId64 ", (%" PRId64 ", %" PRId64 ") is also given on line %" PRId64,
                    e.matrix, e.block + 1, e.row + 1, e.col + 1, es[repeat - 1].line);
    }
    return true;
}

void clearError(SdpaError* e) {
    e->id[0] = '\0';
    e->line = 0;
    e->text[0] = '\0';
    e->message[0] = '\0';
}

}  // namespace

bool readSdpaText(const char* text, size_t size, const char* name, const SdpaAllocator* alloc, SdpaFile* file,
                  SdpaError* error) {
    Reader r{Cursor{text ? text : "", text ? size : 0}, name ? name : "(text)", resolved(alloc), error};
    clearError(error);
    *file = SdpaFile();
    Grow sizes, c, entries;
    if (!parse(&r, file, &sizes, &c, &entries)) {
        releaseGrow(&sizes, r.alloc);
        releaseGrow(&c, r.alloc);
        releaseGrow(&entries, r.alloc);
        *file = SdpaFile();
        return false;
    }
    clearError(error);
    file->blockSizes = reinterpret_cast<int64_t*>(sizes.data);
    file->c = reinterpret_cast<double*>(c.data);
    file->entries = reinterpret_cast<SdpaEntry*>(entries.data);
    file->nEntries = static_cast<int64_t>(entries.count);
    file->allocator = r.alloc;
    return true;
}

bool readSdpaFile(const char* path, const SdpaAllocator* alloc, SdpaFile* file, SdpaError* error) {
    const SdpaAllocator a = resolved(alloc);
    Reader r{Cursor{"", 0}, path ? path : "(null)", a, error};
    clearError(error);
    *file = SdpaFile();
    if (!path) return fail(&r, 0, "badInput", "no file name");
    // A regular file's buffer is allocated before the file is opened: an
    // allocator that ends the call on failure (a host's) then leaves no file
    // open. Other files (pipes) grow their buffer as they are read.
    struct stat st;
    if (stat(path, &st) != 0)
        return fail(&r, 0, "noFile", errno == ENOENT || errno == ENOTDIR ? "no such file" : "cannot be opened");
    if (S_ISDIR(st.st_mode)) return fail(&r, 0, "noFile", "cannot be read (a folder)");
    Grow buf;
    const bool regular = S_ISREG(st.st_mode);
    if (regular && st.st_size > 0) {
        buf.data = static_cast<char*>(a.allocate(static_cast<size_t>(st.st_size), a.context));
        if (!buf.data)
            return fail(&r, 0, "outOfMemory", "out of memory for the file (%lld bytes)",
                        static_cast<long long>(st.st_size));
        buf.capacity = static_cast<size_t>(st.st_size);
    }
    errno = 0;
    std::FILE* fp = std::fopen(path, "rb");
    if (!fp) {
        releaseGrow(&buf, a);
        return fail(&r, 0, "noFile", errno == ENOENT ? "no such file" : "cannot be opened");
    }
    bool ok = true;
    for (;;) {
        if (buf.count == buf.capacity && (regular || !reserveOne(&buf, 1, a))) {
            if (regular) break;  // the size it had when it was opened
            ok = false;
            fail(&r, 0, "outOfMemory", "out of memory reading the file (%zu bytes read)", buf.count);
            break;
        }
        const size_t got = std::fread(buf.data + buf.count, 1, buf.capacity - buf.count, fp);
        buf.count += got;
        if (got == 0) {
            if (std::ferror(fp)) {
                ok = false;
                fail(&r, 0, "noFile", "cannot be read");
            }
            break;
        }
    }
    std::fclose(fp);
    if (ok) ok = readSdpaText(buf.data, buf.count, path, &a, file, error);
    releaseGrow(&buf, a);
    return ok;
}

void releaseSdpa(SdpaFile* file) {
    const SdpaAllocator a = resolved(&file->allocator);
    if (file->blockSizes) a.release(file->blockSizes, a.context);
    if (file->c) a.release(file->c, a.context);
    if (file->entries) a.release(file->entries, a.context);
    *file = SdpaFile();
}
