"""Solves one SDPA sparse file with CVXOPT's solvers.sdp and prints one line
RESULT {"status": ..., "value": ..., ...} (JSON) for bench/sdplib/run.py.

    /usr/bin/python3 bench/sdplib/cvxopt_sdpa.py FILE [TOL]

minimise c'x subject to sum x_k F_k - F_0 >= 0 becomes CVXOPT's
Gl x + sl = hl (diagonal blocks), Gs x + ss = hs (one per block) with
G = -[vec F_1 ... vec F_m] and h = -F_0; abstol, reltol and feastol are TOL
(1e-8, ox_sdp's default). The time is that of solvers.sdp alone, after an
untimed solve of a 2 x 2 problem (as ox_sdp's side does, to load its code).
"""

import json
import sys
import time

from cvxopt import matrix, solvers, spmatrix

import sdpa


def main():
    path = sys.argv[1]
    tol = float(sys.argv[2]) if len(sys.argv) > 2 else 1e-8
    c, sizes, entries = sdpa.read(path)
    m = len(c)
    offset, lp_rows = {}, 0
    for b, s in enumerate(sizes, start=1):
        if s < 0:
            offset[b] = lp_rows
            lp_rows += -s
    gl = ([], [], [])
    gs = {b: ([], [], []) for b, s in enumerate(sizes, start=1) if s > 0}
    h = {b: matrix(0.0, (s, s)) for b, s in enumerate(sizes, start=1) if s > 0}
    hl = matrix(0.0, (lp_rows, 1))
    for k, b, i, j, v in entries:
        n = sizes[b - 1]
        if n < 0:
            if k == 0:
                hl[offset[b] + i - 1] = -v
            else:
                gl[0].append(-v); gl[1].append(offset[b] + i - 1); gl[2].append(k - 1)
        elif k == 0:
            h[b][i - 1, j - 1] = -v
            h[b][j - 1, i - 1] = -v
        else:
            g = gs[b]
            g[0].append(-v); g[1].append((i - 1) + (j - 1) * n); g[2].append(k - 1)
            if i != j:
                g[0].append(-v); g[1].append((j - 1) + (i - 1) * n); g[2].append(k - 1)
    blocks = [b for b, s in enumerate(sizes, start=1) if s > 0]
    Gs = [spmatrix(gs[b][0], gs[b][1], gs[b][2], (sizes[b - 1] ** 2, m)) for b in blocks]
    hs = [h[b] for b in blocks]
    Gl = spmatrix(gl[0], gl[1], gl[2], (lp_rows, m))
    solvers.options.update({"show_progress": False, "abstol": tol, "reltol": tol,
                            "feastol": tol, "maxiters": 100})
    # min x subject to x I - I >= 0, untimed: the first call's one-time costs
    solvers.sdp(matrix([1.0]), Gs=[-matrix([1.0, 0.0, 0.0, 1.0], (4, 1))],
                hs=[-matrix([1.0, 0.0, 0.0, 1.0], (2, 2))])
    t0 = time.perf_counter()
    sol = solvers.sdp(matrix(c), Gl=Gl, hl=hl, Gs=Gs, hs=hs)
    seconds = time.perf_counter() - t0
    # "unknown": stopped before the tolerances were met, by the iteration
    # limit or for lack of progress
    status = {"optimal": "solved", "primal infeasible": "infeasible",
              "dual infeasible": "unbounded"}.get(sol["status"], sol["status"])
    if status == "unknown":
        status = "limit" if (sol.get("iterations") or 0) >= 100 else "stalled"
    value = sol.get("primal objective")
    print("RESULT " + json.dumps({"status": status, "value": value,
                                  "dual": sol.get("dual objective"),
                                  "iterations": sol.get("iterations"), "time": seconds}))


if __name__ == "__main__":
    main()
