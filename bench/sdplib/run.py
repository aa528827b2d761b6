"""`make sdplib`: every .dat-s of a folder solved by ox_sdp and by CVXOPT's
solvers.sdp in one run, one table, and a performance profile as a PNG.

    /usr/bin/python3 bench/sdplib/run.py [--dir data/sdplib] [--build build]
        [--timeout 300] [--tol 1e-8] [--png docs/sdplib-profile.png]
        [--csv build/sdplib.csv]

Each solver runs per problem in a process of its own (octave-cli for
ox_sdp, this Python for CVXOPT) with OPENBLAS_NUM_THREADS=1 and a time
limit; a run that passes it is reported as "time limit", one that fails as
"error". The times are those of the solvers alone (ox_sdp's info.time and
the solvers.sdp call), not of reading the file. References come from
optima.csv in the folder (the repository's copy when the folder has none):
the high-precision value where given, else the table's digits. A run
counts as correct when it ends "solved" within 1e-6 relative of a
high-precision reference, or within half a unit of the last digit of a
table reference (and never closer than 1e-6 is asked), or when it ends
"infeasible"/"unbounded" where optima.csv says so; the performance profile
counts only correct runs.
"""

import argparse
import csv
import glob
import json
import math
import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import sdpa  # noqa: E402


def run_limited(cmd, timeout, env):
    """(stdout, stderr, 'ok' | 'time limit' | 'error') of cmd, killed with
    its process group after timeout seconds."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                         cwd=ROOT, text=True, start_new_session=True)
    try:
        out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, err = p.communicate()
        return out, err, "time limit"
    return out, err, "ok" if p.returncode == 0 else "error"


def parse_result(out, err, how, timeout):
    for line in out.splitlines():
        if line.startswith("RESULT "):
            return json.loads(line[7:])
    if how == "time limit":
        return {"status": "time limit", "value": None, "iterations": None, "time": float(timeout),
                "reason": "more than %g s" % timeout}
    lines = [s for s in err.splitlines() if s.strip() and "ignoring const execution_exception" not in s]
    return {"status": "error", "value": None, "iterations": None, "time": None,
            "reason": lines[-1] if lines else "no result"}


def references(folder):
    path = os.path.join(folder, "optima.csv")
    if not os.path.exists(path):
        path = os.path.join(ROOT, "data", "sdplib", "optima.csv")
    refs = {}
    if os.path.exists(path):
        with open(path) as f:
            for row in csv.DictReader(f):
                high = row.get("high_precision_value", "").strip()
                table = row.get("optimal_value", "").strip()
                refs[row["problem"]] = {"status": row.get("status", "").strip(),
                                        "text": high or table, "high": bool(high)}
    return refs


def tolerance(ref):
    """Relative tolerance for a reference: 1e-6 for a high-precision value,
    half a unit of the last digit for the table's digits."""
    if ref["high"]:
        return 1e-6
    mant = ref["text"].lower().split("e")[0].lstrip("+-")
    digits = len(mant.replace(".", "").lstrip("0")) or 1
    value = abs(float(ref["text"]))
    exp10 = math.floor(math.log10(value)) if value > 0 else 0
    return max(1e-6, 0.5 * 10.0 ** (exp10 - digits + 1) / value)


def assess(result, ref):
    """(relative error or None, correct)"""
    if ref is None:
        return None, result["status"] == "solved"
    if ref["status"] in ("infeasible", "unbounded"):
        return None, result["status"] == ref["status"]
    if result.get("value") is None or not ref["text"]:
        return None, False
    want = float(ref["text"])
    rel = abs(result["value"] - want) / abs(want)
    return rel, result["status"] == "solved" and rel <= tolerance(ref)


def fmt(v, form):
    return "-" if v is None else format(v, form)


def profile(rows, png):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    solvers = [("ox", "ox_sdp"), ("cvx", "CVXOPT solvers.sdp")]
    times = {s: [] for s, _ in solvers}
    for r in rows:
        t = {s: (r[s]["time"] if r[s + "_ok"] and r[s]["time"] else math.inf) for s, _ in solvers}
        best = min(t.values())
        for s, _ in solvers:
            times[s].append(t[s] / best if math.isfinite(best) else math.inf)
    finite = [x for s in times for x in times[s] if math.isfinite(x)]
    top = max(finite + [2.0]) * 1.5
    fig, ax = plt.subplots(figsize=(6.4, 4.0), dpi=110)
    for s, label in solvers:
        ratios = sorted(times[s])
        xs, ys = [1.0], [0.0]
        for k, x in enumerate(ratios):
            if not math.isfinite(x):
                break
            xs += [x, x]
            ys += [ys[-1], (k + 1) / len(ratios)]
        xs.append(top)
        ys.append(ys[-1])
        ax.plot(xs, ys, label=label, linewidth=2)
    ax.set_xscale("log", base=2)
    ax.set_xlim(1, top)
    ax.set_ylim(0, 1.02)
    ax.set_xlabel("tau: time within a factor tau of the faster solver")
    ax.set_ylabel("fraction of problems solved")
    ax.set_title("SDPLIB (%d problems): performance profile of solve time" % len(rows))
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="lower right")
    fig.tight_layout()
    os.makedirs(os.path.dirname(os.path.abspath(png)), exist_ok=True)
    fig.savefig(png)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dir", default=os.path.join(ROOT, "data", "sdplib"))
    ap.add_argument("--build", default="build")
    ap.add_argument("--timeout", type=float, default=300.0)
    ap.add_argument("--tol", type=float, default=1e-8)
    ap.add_argument("--png", default=os.path.join(ROOT, "docs", "sdplib-profile.png"))
    ap.add_argument("--csv", default=None)
    ap.add_argument("--octave-path", default="",
                    help="folders (separated by %s) put before solver/ on Octave's path" % os.pathsep)
    a = ap.parse_args()
    files = sorted(glob.glob(os.path.join(a.dir, "*.dat-s")))
    if not files:
        sys.exit("sdplib: no .dat-s files in %s" % a.dir)
    refs = references(a.dir)
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    build = os.path.abspath(os.path.join(ROOT, a.build, "octave"))
    rows = []
    for path in files:
        name = os.path.basename(path)[:-len(".dat-s")]
        path = os.path.abspath(path)
        try:
            m, sizes = sdpa.header(path)
        except (ValueError, IndexError, OSError):
            m, sizes = None, []
        extra = "".join("addpath('%s'); " % os.path.abspath(d) for d in a.octave_path.split(os.pathsep)[::-1] if d)
        ev = ("warning('off', 'Octave:shadowed-function'); addpath('%s'); addpath('%s'); addpath('%s'); %s"
              "ox_sdpa_one('%s', %.3g)" % (build, os.path.join(ROOT, "solver"), HERE, extra, path, a.tol))
        out, err, how = run_limited(["octave-cli", "--no-gui", "--no-window-system", "--norc", "-q",
                                     "--eval", ev], a.timeout, env)
        ox = parse_result(out, err, how, a.timeout)
        out, err, how = run_limited([sys.executable, os.path.join(HERE, "cvxopt_sdpa.py"), path,
                                     "%.3g" % a.tol], a.timeout, env)
        cvx = parse_result(out, err, how, a.timeout)
        ref = refs.get(name)
        row = {"name": name, "m": m, "blocks": len(sizes), "n": sum(abs(s) for s in sizes),
               "ref": ref, "ox": ox, "cvx": cvx}
        row["ox_rel"], row["ox_ok"] = assess(ox, ref)
        row["cvx_rel"], row["cvx_ok"] = assess(cvx, ref)
        rows.append(row)
        print("  %-10s ox_sdp %-10s %s s, CVXOPT %-10s %s s" % (name, ox["status"], fmt(ox["time"], ".2f"),
              cvx["status"], fmt(cvx["time"], ".2f")), file=sys.stderr, flush=True)

    head = ("%-10s %5s %6s %5s %17s | %17s %8s %-10s %4s %8s | %17s %8s %-10s %4s %8s | %7s"
            % ("problem", "m", "blocks", "n", "reference", "ox_sdp value", "rel.err", "status", "iter",
               "time/s", "CVXOPT value", "rel.err", "status", "iter", "time/s", "cvx/ox"))
    print(head)
    print("-" * len(head))
    for r in rows:
        ref = r["ref"]
        if ref is None:
            reftext = "-"
        elif ref["text"]:
            reftext = format(float(ref["text"]), ".10g") if ref["high"] else ref["text"]
        else:
            reftext = ref["status"]
        ratio = "-"
        if r["ox"]["time"] and r["cvx"]["time"]:
            # a time limit makes the ratio a bound
            bound = {"cvx": ">", "ox": "<"}
            mark = "".join(bound[s] for s in ("cvx", "ox") if r[s]["status"] == "time limit")
            ratio = (mark if len(mark) == 1 else "") + format(r["cvx"]["time"] / r["ox"]["time"], ".2f")
        cells = []
        for s in ("ox", "cvx"):
            res = r[s]
            mark = "" if r[s + "_ok"] else "*"
            cells.append("%17s %8s %-10s %4s %8s" % (
                fmt(res.get("value"), ".10g"), fmt(r[s + "_rel"], ".1e"), res["status"] + mark,
                fmt(res.get("iterations"), "d"), fmt(res.get("time"), ".3f")))
        print("%-10s %5s %6d %5d %17s | %s | %s | %7s" % (r["name"], fmt(r["m"], "d"), r["blocks"], r["n"],
              reftext, cells[0], cells[1], ratio))
    for s, label in (("ox", "ox_sdp"), ("cvx", "CVXOPT")):
        good = [r for r in rows if r[s + "_ok"]]
        iters = sorted(r[s]["iterations"] for r in good if r[s].get("iterations") is not None)
        med = iters[len(iters) // 2] if iters else None
        print("%-7s correct %d of %d; iterations of the correct runs: median %s, max %s; total time %.1f s" % (
            label, len(good), len(rows), fmt(med, "d"), fmt(iters[-1] if iters else None, "d"),
            sum(r[s]["time"] or 0.0 for r in rows)))
    print("* not correct: status other than expected, or off the reference by more than its tolerance.")
    print("cvx/ox: CVXOPT's time over ox_sdp's (above 1: ox_sdp faster).")
    for s, label in (("ox", "ox_sdp"), ("cvx", "CVXOPT")):
        for r in rows:
            if r[s].get("reason") and r[s]["status"] != "solved":
                print("%s %s: %s" % (label, r["name"], r[s]["reason"]))
    if a.csv:
        os.makedirs(os.path.dirname(os.path.abspath(a.csv)), exist_ok=True)
        with open(a.csv, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["problem", "m", "blocks", "n", "reference", "ox_value", "ox_relerr", "ox_status",
                        "ox_iterations", "ox_time", "cvxopt_value", "cvxopt_relerr", "cvxopt_status",
                        "cvxopt_iterations", "cvxopt_time"])
            for r in rows:
                w.writerow([r["name"], r["m"], r["blocks"], r["n"], "" if r["ref"] is None else r["ref"]["text"]]
                           + [r[s].get(k) if k != "rel" else r[s + "_rel"]
                              for s in ("ox", "cvx") for k in ("value", "rel", "status", "iterations", "time")])
    profile(rows, a.png)
    png = os.path.abspath(a.png)
    print("performance profile: %s" % (os.path.relpath(png, ROOT) if png.startswith(ROOT + os.sep) else png))


if __name__ == "__main__":
    main()
