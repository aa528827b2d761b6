"""Reader of SDPA sparse files (.dat-s) for the CVXOPT side of `make sdplib`.

The problem is  minimise c'x  subject to  x_1 F_1 + ... + x_m F_m - F_0 >= 0,
F_k block diagonal, a negative block size meaning a diagonal block. The
reader follows the same rules as solver/ox_read_sdpa.m: comment lines
(first character " or *) at the top, { } ( ) , as blanks, a note after the
header numbers that starts with = is skipped, entries "k block i j value"
mirrored to (j, i). A malformed file raises ValueError with the line.
"""

import re

_PUNCT = str.maketrans("{}(),", "     ")


def read(path):
    """Return (c, block_sizes, entries): c a list of m floats, block_sizes a
    list of ints, entries a list of (k, block, i, j, value) with 1-based
    block, i <= j, i and j 1-based within the block."""
    with open(path, "r") as f:
        lines = f.read().translate(_PUNCT).split("\n")
    pos = 0

    def header_numbers(count, what):
        nonlocal pos
        out = []
        while len(out) < count:
            if pos >= len(lines):
                raise ValueError("%s: the file ends before %s" % (path, what))
            toks = lines[pos].split()
            pos += 1
            for t, tok in enumerate(toks):
                if tok[0] in '="*':
                    toks = toks[:t]
                    break
            if len(out) + len(toks) > count:
                raise ValueError("%s, line %d: too many numbers for %s" % (path, pos, what))
            out.extend(float(t) for t in toks)
        return out

    while pos < len(lines) and (not lines[pos].strip() or lines[pos].lstrip()[0] in '"*'):
        pos += 1
    m = int(header_numbers(1, "m")[0])
    nblocks = int(header_numbers(1, "the number of blocks")[0])
    sizes = [int(v) for v in header_numbers(nblocks, "the block sizes")]
    c = header_numbers(m, "c")
    entries = []
    for L in range(pos, len(lines)):
        toks = lines[L].split()
        if not toks:
            continue
        if len(toks) != 5:
            raise ValueError("%s, line %d: an entry has 5 numbers" % (path, L + 1))
        k, b, i, j = (int(t) for t in toks[:4])
        v = float(toks[4])
        if not (0 <= k <= m and 1 <= b <= nblocks and 1 <= i <= abs(sizes[b - 1])
                and 1 <= j <= abs(sizes[b - 1])):
            raise ValueError("%s, line %d: index out of range" % (path, L + 1))
        if i > j:
            i, j = j, i
        entries.append((k, b, i, j, v))
    return c, sizes, entries


def header(path):
    """(m, block sizes) without reading the entries."""
    with open(path, "r") as f:
        head = []
        for line in f:
            s = line.translate(_PUNCT).strip()
            if not head and (not s or s[0] in '"*'):
                continue
            head.append(re.split(r"\s*=", s)[0])
            if len(head) == 3:
                break
    return int(float(head[0])), [int(float(t)) for t in head[2].split()]
