#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: well-formed calls of every kind,
in the byte format of fuzz_call.h and plan_*.cpp. Run from anywhere; rewrites
fuzz/corpus/<module>/. The seeds are committed; rerun after a format change."""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))


def header(nlhs, seed, fail=0):
    # nlhs, the module's own input count, allocation failure (0 = none), no mutation, value seed
    return [nlhs, 0, 0 if fail == 0 else 231 + fail, 0, seed]


# ---------------------------------------------------------------- oxcore
# control byte: index of control[0] in {0,0,0,1,0.5,-0.5,2,-3} | index of
# control[1] in {0,1,2,1,1.9,-1,0,1} << 3
CTL = {(0, 0): 0, (0, 1): 1 << 3, (0, 2): 2 << 3, (1, 0): 3, (0.5, 1): 4 | 1 << 3, (-3, 1): 7 | 1 << 3,
       (0, 1.9): 4 << 3}


def core(sym=(), skew=(), rect=(), scal=(), d=3, control=(0, 0), a0=0, shapes=0, nlhs=4, seed=1):
    """sym: (order, plus, minus, pair); skew: (order, pair); rect: (p, q, pair);
    scal: (plus, minus)."""
    b = [len(sym), len(skew), len(rect), len(scal), d]
    for n, p, m, q in sym:
        b += [n, p + 3 * m + 9 * q]
    for k, q in skew:
        b += [k, q]
    for p, q, c in rect:
        b += [p, q, c]
    for p, m in scal:
        b += [p + 3 * m]
    b += [CTL[control], a0, shapes]
    return header(nlhs, seed) + b


EVERY = dict(sym=[(2, 1, 1, 1), (1, 0, 1, 2)], skew=[(3, 1), (1, 1)], rect=[(2, 3, 1), (0, 2, 1)],
             scal=[(1, 1), (2, 0)], d=4)
CORE = {
    'empty-layout': core(d=3),
    'empty-layout-d0': core(d=0),
    'sym-one-term': core(sym=[(2, 1, 0, 0)], d=3),
    'sym-all-terms': core(sym=[(3, 1, 1, 1), (1, 2, 0, 1)], d=4, control=(0, 1)),
    'sym-zero-counts': core(sym=[(3, 0, 0, 0)], d=2),
    'skew-only': core(skew=[(3, 1), (1, 2)], d=4),
    'rect-only': core(rect=[(2, 3, 1), (0, 2, 1)], d=3),
    'scalar-only': core(scal=[(1, 1), (2, 0)], d=3, shapes=16),
    'every-kind-cross': core(**EVERY, control=(0, 1), seed=2),
    'every-kind-indefinite': core(**EVERY, control=(0, 1), a0=1, seed=3),
    'every-kind-no-cross': core(**EVERY, control=(0, 2), seed=4),
    'every-kind-A-only': core(**EVERY, control=(1, 0), shapes=128, seed=5),
    'every-kind-A-only-negative': core(**EVERY, control=(-3, 1), nlhs=2, seed=6),
    'every-kind-half-control': core(**EVERY, control=(0.5, 1), a0=2, seed=7),
    'every-kind-control-1.9': core(**EVERY, control=(0, 1.9), seed=8),
    'every-kind-singular': core(**EVERY, control=(0, 1), a0=3, seed=9),
    'every-kind-shapes': core(**EVERY, control=(0, 1), shapes=127, seed=10),
    'every-kind-one-output': core(**EVERY, control=(0, 1), nlhs=1, seed=11),
    'every-kind-no-output': core(**EVERY, control=(0, 1), nlhs=0, seed=12),
    'every-kind-three-outputs': core(**EVERY, control=(0, 0), nlhs=3, seed=13),
    'skew-rect-cross': core(skew=[(4, 2)], rect=[(3, 2, 2)], scal=[(0, 1)], d=6, control=(0, 1), seed=14),
}


# ---------------------------------------------------------------- oxfloor, oxceil
def bound(sym, skew, symIndex, skewIndex, rect=(), nScalar=0, extras=0, kind=0, nlhs=4, seed=1):
    b = [len(sym) - 1, len(skew) - 1, len(rect), nScalar] + list(sym) + list(skew)
    b += [p for p, q in rect] + [q for p, q in rect]
    b += [symIndex - 1, skewIndex - 1, extras, kind]
    return header(nlhs, seed) + b


BOUND = {
    'order-1': bound([1], [1], 1, 1),
    'order-2': bound([2], [2], 1, 1),
    'order-0': bound([0], [0], 1, 1),
    'second-sym-block': bound([2, 3], [3], 2, 1, rect=[(2, 1)], nScalar=2),
    'order-5-extras': bound([5], [5], 1, 1, extras=2 + 3 + 24 + 36 + 72, seed=2),
    'order-3-random': bound([1, 3], [2, 3], 2, 2, kind=1, seed=3),
    'order-2-singular': bound([2], [2], 1, 1, kind=2),
    'hessian-below-N': bound([2], [2, 1], 1, 1, rect=[(3, 3)], nScalar=2, extras=6),
    'one-output': bound([3], [3], 1, 1, nlhs=1, seed=4),
    'no-output': bound([3], [3], 1, 1, nlhs=0, seed=5),
    'two-outputs': bound([4, 2], [2, 4], 1, 2, nlhs=2, seed=6),
}


# ---------------------------------------------------------------- oxbox
def box(sym=(), skew=(), rect=(), nScalar=0, extras=0, kind=0, nlhs=5, seed=1):
    b = [len(sym), len(skew), len(rect), nScalar] + list(sym) + list(skew)
    b += [p for p, q in rect] + [q for p, q in rect]
    b += [extras, kind]
    return header(nlhs, seed) + b


BOX = {
    'empty-layout': box(),
    'no-scalars': box(sym=[2], skew=[3], rect=[(2, 3)]),
    'three-inside': box(sym=[2], skew=[3], rect=[(2, 1)], nScalar=3),
    'scalars-only': box(nScalar=4, seed=2),
    'at-lower-bound': box(sym=[1], nScalar=2, kind=2),
    'random-bounds': box(skew=[2, 3], nScalar=3, kind=1, seed=3),
    'extras': box(sym=[3, 1], rect=[(1, 2), (3, 0)], nScalar=2, extras=1 + 2 + 8 + 12 + 24, seed=4),
    'one-output': box(nScalar=2, nlhs=1),
    'no-output': box(nScalar=2, nlhs=0),
    'three-outputs': box(sym=[2], nScalar=1, nlhs=3),
}

# Allocation failures at each early allocation of a call once left the
# arrays made before it counted as unreleased.
REGRESSIONS = {
    'oxcore': {'alloc-failure-%d' % k: CORE['every-kind-cross'][:2] + [231 + k] + CORE['every-kind-cross'][3:]
               for k in (1, 4, 8)},
    'oxfloor': {'alloc-failure-%d' % k: BOUND['order-2'][:2] + [231 + k] + BOUND['order-2'][3:] for k in (2, 4)},
    'oxbox': {'alloc-failure-%d' % k: BOX['three-inside'][:2] + [231 + k] + BOX['three-inside'][3:]
              for k in (2, 5)},
}
REGRESSIONS['oxceil'] = REGRESSIONS['oxfloor']


def mutated(data, *records):
    """data with its mutation byte set for len(records) mutations and the
    records (input, kind, p, q) appended for the tail reader."""
    out = list(data)
    out[3] = 132 + (len(records) - 1)  # 132 % 6 == 0, so 1 + b % 6 == len(records)
    tail = []
    for which, kind, p, q in records:
        tail = [q, p, kind, which] + tail
    return out + tail


# Blocks without factor rows (order 0, 0 x 0) with a term count of 2^31 - 1
# (hostile value 13; mutation 8 sets every entry, 7 one entry): every term loop of the
# block terms ran that often for nothing, and the derivatives summed the
# three counts in 32 bits.
ENTRY, ALL_ENTRIES, MAX_INT = 7, 8, 13
REGRESSIONS['oxcore'].update({
    'empty-sym-block-huge-counts': mutated(core(sym=[(0, 1, 1, 1), (2, 1, 0, 0)], d=3, control=(0, 1)),
                                           *[(1, ENTRY, i, MAX_INT) for i in (0, 2, 4)]),
    'empty-skew-block-huge-count': mutated(core(skew=[(0, 1)], d=3, control=(0, 1)), (7, ALL_ENTRIES, 0, MAX_INT)),
    'empty-rect-blocks-huge-counts': mutated(core(rect=[(0, 0, 1), (0, 0, 1)], d=2, control=(0.5, 1)),
                                             (11, ALL_ENTRIES, 0, MAX_INT)),
})


def write(dirname, seeds):
    shutil.rmtree(dirname, ignore_errors=True)
    os.makedirs(dirname)
    for name, data in seeds.items():
        assert all(0 <= x < 256 for x in data), name
        with open(os.path.join(dirname, name), 'wb') as f:
            f.write(bytes(data))


for module, seeds in (('oxcore', CORE), ('oxfloor', BOUND), ('oxceil', BOUND), ('oxbox', BOX)):
    write(os.path.join(HERE, 'corpus', module), seeds)
for module, cases in REGRESSIONS.items():
    d = os.path.join(HERE, 'regressions', module)
    os.makedirs(d, exist_ok=True)
    for name, data in cases.items():
        with open(os.path.join(d, name), 'wb') as f:
            f.write(bytes(data))
