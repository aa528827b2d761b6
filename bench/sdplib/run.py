"""`make sdplib`: every .dat-s of a folder solved in one run by ox (through
Octave, ox_read_sdpa + ox_sdp, and through the command line <build>/oxsdp),
by the compiled peers CSDP, SDPA and DSDP, and by CVXOPT's solvers.sdp; one
table (markdown and CSV) and the performance profile over all of them.

    /usr/bin/python3 bench/sdplib/run.py [--dir data/sdplib] [--build build]
        [--timeout 300] [--tol 1e-8] [--png docs/sdplib-profile.png]
        [--md docs/sdplib.md] [--csv docs/sdplib.csv] [--solvers ox,oxcli,...]

--solvers: ox, oxcli, csdp, sdpa, dsdp, cvx by default; oxnt and oxdual run
the command line with --method nt or dual, for measuring the method's rule.

Each solver runs per problem in a process of its own with
OPENBLAS_NUM_THREADS=1 and OMP_NUM_THREADS=1 and a time limit; a run that
passes it is reported as "time limit", one that fails or whose output does
not parse as "error" with the reason, never as a crash of this script.
Times are each solver's own: ox_sdp's info.time, the command line's printed
time, SDPA's "total time", DSDP's "DSDP Solve Time", the solvers.sdp call;
CSDP prints none, so its time is the process's wall time. ox and CVXOPT run
at the tolerance --tol, the peers at their defaults (SDPA with the parameter
file its package ships). References come from optima.csv in the folder (the
repository's copy when the folder has none): the high-precision value where
given, else the table's digits. A run counts as correct when it ends
"solved" or "inaccurate" within 1e-6 relative of a high-precision
reference, or within half a unit of the last digit of a table reference
(and never closer than 1e-6 is asked), or when it ends
"infeasible"/"unbounded" where optima.csv says so; the performance profile
counts only correct runs.
"""

import argparse
import csv
import datetime
import glob
import json
import math
import os
import platform
import re
import signal
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import peers  # noqa: E402
import sdpa  # noqa: E402

# (key, label, Debian package whose version the report names)
SOLVERS = [("ox", "ox (Octave)", None), ("oxcli", "ox (command line)", None), ("oxnt", "ox nt (command line)", None),
           ("oxdual", "ox dual (command line)", None), ("csdp", "CSDP", "coinor-csdp"), ("sdpa", "SDPA", "sdpa"),
           ("dsdp", "DSDP", "dsdp"), ("cvx", "CVXOPT", "python3-cvxopt")]
# Run unless --solvers says otherwise; oxnt and oxdual (the command line with
# --method nt or dual) are there for measuring the method's rule.
DEFAULT_SOLVERS = ("ox", "oxcli", "csdp", "sdpa", "dsdp", "cvx")
PEERS = ("csdp", "sdpa", "dsdp")
OX = ("ox", "oxcli", "oxnt", "oxdual")


def run_limited(cmd, timeout, env):
    """(stdout, stderr, exit code or None after the time limit) of cmd,
    killed with its process group after timeout seconds."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=ROOT, text=True,
                         errors="replace", start_new_session=True)
    try:
        out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, err = p.communicate()
        return out, err, None
    return out, err, p.returncode


def limited(timeout):
    return {"status": "time limit", "value": None, "iterations": None, "time": float(timeout),
            "reason": "more than %g s" % timeout}


def failed(reason):
    return {"status": "error", "value": None, "iterations": None, "time": None, "reason": reason}


def last_line(err):
    lines = [s for s in err.splitlines() if s.strip() and "ignoring const execution_exception" not in s]
    return lines[-1].strip() if lines else "no result"


def parse_result_line(out, err, code, timeout):
    """The RESULT {...} line of ox_sdpa_one.m and cvxopt_sdpa.py."""
    for line in out.splitlines():
        if line.startswith("RESULT "):
            try:
                return json.loads(line[7:])
            except ValueError:
                return failed("unreadable RESULT line")
    return limited(timeout) if code is None else failed(last_line(err))


def parse_cli(out, err, code, timeout):
    """The summary of <build>/oxsdp: "key: value" lines after the iterations."""
    if code is None:
        return limited(timeout)
    fields = {}
    for line in out.splitlines():
        m = re.match(r"^(status|primal objective|iterations|time|reason):\s*(.*?)\s*$", line)
        if m:
            fields[m.group(1)] = m.group(2)
    if "status" not in fields:
        return failed("exit %d: %s" % (code, last_line(err)))

    def num(key, conv=float):
        try:
            return conv(fields[key].split()[0])
        except (KeyError, IndexError, ValueError):
            return None

    return {"status": fields["status"], "value": num("primal objective"), "iterations": num("iterations", int),
            "time": num("time"), "reason": fields.get("reason", "")}


def run_ox_octave(path, a, env):
    build = os.path.abspath(os.path.join(ROOT, a.build, "octave"))
    extra = "".join("addpath('%s'); " % os.path.abspath(d) for d in a.octave_path.split(os.pathsep)[::-1] if d)
    ev = ("warning('off', 'Octave:shadowed-function'); addpath('%s'); addpath('%s'); addpath('%s'); %s"
          "ox_sdpa_one('%s', %.3g)" % (build, os.path.join(ROOT, "solver"), HERE, extra, path, a.tol))
    out, err, code = run_limited(["octave-cli", "--no-gui", "--no-window-system", "--norc", "-q", "--eval", ev],
                                 a.timeout, env)
    return parse_result_line(out, err, code, a.timeout)


def run_ox_cli(path, a, env, method=None):
    exe = os.path.abspath(os.path.join(ROOT, a.build, "oxsdp"))
    if not os.access(exe, os.X_OK):
        return failed("%s is not built" % os.path.relpath(exe, ROOT))
    extra = ["--method", method] if method else []
    out, err, code = run_limited([exe, path, "--quiet", "--tol", "%.3g" % a.tol] + extra, a.timeout, env)
    return parse_cli(out, err, code, a.timeout)


def run_cvxopt(path, a, env):
    out, err, code = run_limited([sys.executable, os.path.join(HERE, "cvxopt_sdpa.py"), path, "%.3g" % a.tol],
                                 a.timeout, env)
    return parse_result_line(out, err, code, a.timeout)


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
                refs[row["problem"]] = {"status": row.get("status", "").strip(), "text": high or table,
                                        "high": bool(high)}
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
    good = ("solved", "inaccurate")
    if ref is None:
        return None, result["status"] in good
    if ref["status"] in ("infeasible", "unbounded"):
        return None, result["status"] == ref["status"]
    if result.get("value") is None or not ref["text"]:
        return None, False
    want = float(ref["text"])
    rel = abs(result["value"] - want) / abs(want)
    return rel, result["status"] in good and rel <= tolerance(ref)


def fmt(v, form):
    return "-" if v is None else format(v, form)


def solve_time(row, s):
    """The time of a correct run, else infinity."""
    r = row[s]
    return r["time"] if row[s + "_ok"] and r["time"] is not None and r["time"] > 0 else math.inf


def profile(rows, keys, png):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    label = {k: lab for k, lab, _ in SOLVERS}
    ratios = {s: [] for s in keys}
    for r in rows:
        t = {s: solve_time(r, s) for s in keys}
        best = min(t.values())
        for s in keys:
            ratios[s].append(t[s] / best if math.isfinite(best) else math.inf)
    finite = [x for s in keys for x in ratios[s] if math.isfinite(x)]
    top = max(finite + [2.0]) * 1.5
    fig, ax = plt.subplots(figsize=(7.0, 4.4), dpi=110)
    styles = ["-", "--", "-", "-.", ":", "-"]
    for n, s in enumerate(keys):
        xs, ys = [1.0], [0.0]
        for k, x in enumerate(sorted(ratios[s])):
            if not math.isfinite(x):
                break
            xs += [x, x]
            ys += [ys[-1], (k + 1) / len(rows)]
        xs.append(top)
        ys.append(ys[-1])
        ax.plot(xs, ys, styles[n % len(styles)], label=label[s], linewidth=2)
    ax.set_xscale("log", base=2)
    ax.set_xlim(1, top)
    ax.set_ylim(0, 1.02)
    ax.set_xlabel("tau: time within a factor tau of the fastest solver")
    ax.set_ylabel("fraction of problems solved correctly")
    ax.set_title("SDPLIB (%d problems): performance profile of solve time" % len(rows))
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="lower right")
    fig.tight_layout()
    os.makedirs(os.path.dirname(os.path.abspath(png)), exist_ok=True)
    fig.savefig(png)


def version(package):
    if package is None:
        return None
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
        return out.stdout.strip() or None
    except OSError:
        return None


def standing(rows, keys):
    """Per solver: (correct runs, median iterations of them, median of time
    over the fastest correct time of the problem, problems it is fastest on),
    over the problems some solver gets right; a run that is not correct is
    infinitely slow."""
    out = {}
    for s in keys:
        good = [r for r in rows if r[s + "_ok"]]
        iters = [r[s]["iterations"] for r in good if r[s].get("iterations") is not None]
        ratios, fastest = [], 0
        for r in rows:
            best = min(solve_time(r, k) for k in keys)
            if math.isfinite(best):
                ratios.append(solve_time(r, s) / best)
                fastest += solve_time(r, s) == best
        out[s] = (len(good), statistics.median(iters) if iters else None,
                  statistics.median(ratios) if ratios else None, fastest)
    return out


def summary(rows, keys):
    """Lines of the summary below the table."""
    label = {k: lab for k, lab, _ in SOLVERS}
    lines = []
    for s in keys:
        good = [r for r in rows if r[s + "_ok"]]
        iters = [r[s]["iterations"] for r in good if r[s].get("iterations") is not None]
        lines.append("%s: correct on %d of %d; iterations of the correct runs: median %s, max %s." % (
            label[s], len(good), len(rows), fmt(statistics.median(iters) if iters else None, "g"),
            fmt(max(iters) if iters else None, "d")))
    peers = [p for p in PEERS if p in keys]
    for s in (k for k in OX if k in keys):
        if not peers:
            break
        # over the problems some peer solves; a run of ox that is not correct
        # counts as infinitely slow in the median
        ratio, fastest, wrong = [], 0, 0
        for r in rows:
            best_peer = min(solve_time(r, p) for p in peers)
            if not math.isfinite(best_peer):
                continue
            ratio.append(solve_time(r, s) / best_peer)
            wrong += not r[s + "_ok"]
            others = [solve_time(r, k) for k in keys if k not in OX]
            if r[s + "_ok"] and solve_time(r, s) <= min(others):
                fastest += 1
        finite = [q for q in ratio if math.isfinite(q)]
        if ratio:
            lines.append("%s / fastest correct peer (%s) on the %d problems some peer solves: median %s, "
                         "max %s over the %d it solves correctly (%d not); ahead of every solver but the other ox on %d." % (
                             label[s], ", ".join(label[p] for p in peers), len(ratio),
                             fmt(statistics.median(ratio), ".2f"), fmt(max(finite) if finite else None, ".2f"),
                             len(finite), wrong, fastest))
    if "ox" in keys and "oxcli" in keys:
        pairs = [(r["ox"]["time"], r["oxcli"]["time"]) for r in rows if r["ox_ok"] and r["oxcli_ok"]
                 and r["oxcli"]["time"] and r["oxcli"]["time"] > 0.1]
        if pairs:
            q = [a / b for a, b in pairs]
            lines.append("ox (Octave) / ox (command line) on the %d problems above 0.1 s: median %.2f, max %.2f." %
                         (len(q), statistics.median(q), max(q)))
    return lines


def markdown(rows, keys, a, blas, lines):
    label = {k: lab for k, lab, _ in SOLVERS}
    ver = {k: version(p) for k, _, p in SOLVERS}
    out = ["# SDPLIB: ox beside CSDP, SDPA, DSDP and CVXOPT", "",
           "Written by `make sdplib` (`bench/sdplib/run.py`) on %s: %s, %d cores, %s, one BLAS thread "
           "(`OPENBLAS_NUM_THREADS=1`, `OMP_NUM_THREADS=1`), every solver in the same run, at most %g s a run. "
           "ox and CVXOPT at tolerance %g, the peers at their defaults." % (
               datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC"), platform.machine(), os.cpu_count(),
               blas, a.timeout, a.tol), ""]
    try:
        head = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"], capture_output=True,
                              text=True).stdout.strip()
    except OSError:
        head = ""
    if head:
        out += ["ox at commit %s (`-dirty`: with changes not yet committed)." % head, ""]
    versions = ", ".join("%s %s" % (label[k], ver[k]) for k in keys if ver[k])
    if versions:
        out += ["Versions (Debian packages): %s." % versions, ""]
    out += ["Each cell: status, iterations, relative error against `optima.csv`, the solver's own time in "
            "seconds (CSDP: the process's wall time, it reports none). **bold**: the fastest correct run; "
            "a status marked `*` is not correct (wrong status, or off the reference by more than its "
            "tolerance).", ""]
    out.append("| problem | m | n | " + " | ".join(label[k] for k in keys) + " |")
    out.append("|---|---:|---:|" + "---|" * len(keys))
    for r in rows:
        best = min(solve_time(r, k) for k in keys)
        cells = []
        for k in keys:
            res = r[k]
            status = res["status"] + ("" if r[k + "_ok"] else "*")
            t = fmt(res.get("time"), ".3g")
            if r[k + "_ok"] and math.isfinite(best) and solve_time(r, k) == best:
                t = "**%s**" % t
            cells.append("%s %s %s %s" % (status, fmt(res.get("iterations"), "d"), fmt(r[k + "_rel"], ".0e"), t))
        out.append("| %s | %s | %d | %s |" % (r["name"], fmt(r["m"], "d"), r["n"], " | ".join(cells)))
    st = standing(rows, keys)
    out += ["", "| | " + " | ".join(label[k] for k in keys) + " |", "|---|" + "---:|" * len(keys),
            "| correct, of %d | " % len(rows) + " | ".join("%d" % st[k][0] for k in keys) + " |",
            "| median iterations (correct runs) | " + " | ".join(fmt(st[k][1], "g") for k in keys) + " |",
            "| median time / fastest correct run | " + " | ".join(fmt(st[k][2], ".2f") for k in keys) + " |",
            "| fastest on | " + " | ".join("%d" % st[k][3] for k in keys) + " |", ""]
    out += ["- " + s for s in lines]
    notes = ["- %s, %s: %s" % (label[k], r["name"], r[k]["reason"]) for k in keys for r in rows
             if r[k].get("reason") and not r[k + "_ok"]]
    if notes:
        out += ["", "Runs that are not correct, and why:", ""] + notes
    out += ["", "![SDPLIB performance profile](%s)" % os.path.basename(a.png), ""]
    return "\n".join(out)


def blas_name(a, env):
    """The BLAS library libblas.so.3 is, as the alternatives say."""
    try:
        path = os.path.realpath("/usr/lib/%s-linux-gnu/libblas.so.3" % platform.machine())
        return "OpenBLAS" if "openblas" in path else os.path.basename(os.path.dirname(path)) or path
    except OSError:
        return "BLAS unknown"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dir", default=os.path.join(ROOT, "data", "sdplib"))
    ap.add_argument("--build", default="build")
    ap.add_argument("--timeout", type=float, default=300.0)
    ap.add_argument("--tol", type=float, default=1e-8)
    ap.add_argument("--png", default=os.path.join(ROOT, "docs", "sdplib-profile.png"))
    ap.add_argument("--md", default=None)
    ap.add_argument("--csv", default=None)
    ap.add_argument("--solvers", default=",".join(DEFAULT_SOLVERS),
                    help="which of %s to run, comma-separated" % ",".join(k for k, _, _ in SOLVERS))
    ap.add_argument("--octave-path", default="",
                    help="folders (separated by %s) put before solver/ on Octave's path" % os.pathsep)
    a = ap.parse_args()
    keys = [k for k, _, _ in SOLVERS if k in a.solvers.split(",")]
    unknown = set(a.solvers.split(",")) - {k for k, _, _ in SOLVERS}
    if unknown or not keys:
        sys.exit("sdplib: unknown solver(s) %s; choose from %s" % (
            ",".join(sorted(unknown)) or "(none)", ",".join(k for k, _, _ in SOLVERS)))
    files = sorted(glob.glob(os.path.join(a.dir, "*.dat-s")))
    if not files:
        sys.exit("sdplib: no .dat-s files in %s" % a.dir)
    refs = references(a.dir)
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    runners = {"ox": run_ox_octave, "oxcli": run_ox_cli, "cvx": run_cvxopt,
               "oxnt": lambda path, a, env: run_ox_cli(path, a, env, "nt"),
               "oxdual": lambda path, a, env: run_ox_cli(path, a, env, "dual")}
    rows = []
    for path in files:
        name = os.path.basename(path)[:-len(".dat-s")]
        path = os.path.abspath(path)
        try:
            m, sizes = sdpa.header(path)
        except (ValueError, IndexError, OSError):
            m, sizes = None, []
        ref = refs.get(name)
        row = {"name": name, "m": m, "blocks": len(sizes), "n": sum(abs(s) for s in sizes), "ref": ref}
        for k in keys:
            try:
                res = runners[k](path, a, env) if k in runners else peers.run(k, path, a.timeout, env)
            except Exception as e:  # a solver that cannot be run is a row saying so
                res = failed("%s: %s" % (type(e).__name__, e))
            row[k] = res
            row[k + "_rel"], row[k + "_ok"] = assess(res, ref)
        rows.append(row)
        print("  %-10s " % name + ", ".join("%s %s %s s" % (k, row[k]["status"], fmt(row[k]["time"], ".3g"))
                                            for k in keys), file=sys.stderr, flush=True)

    label = {k: lab for k, lab, _ in SOLVERS}
    head = "%-10s %5s %5s " % ("problem", "m", "n") + " ".join("| %-28s" % label[k] for k in keys)
    print(head)
    print("-" * len(head))
    for r in rows:
        cells = ["| %-11s %4s %7s %8s" % (r[k]["status"] + ("" if r[k + "_ok"] else "*"),
                                          fmt(r[k].get("iterations"), "d"), fmt(r[k + "_rel"], ".0e"),
                                          fmt(r[k].get("time"), ".3f")) for k in keys]
        print("%-10s %5s %5d " % (r["name"], fmt(r["m"], "d"), r["n"]) + " ".join(cells))
    print("cells: status, iterations, relative error, time/s; * not correct: status other than expected, or off "
          "the reference by more than its tolerance.")
    lines = summary(rows, keys)
    for s in lines:
        print(s)
    for k in keys:
        for r in rows:
            if r[k].get("reason") and not r[k + "_ok"]:
                print("%s %s: %s" % (label[k], r["name"], r[k]["reason"]))
    if a.csv:
        os.makedirs(os.path.dirname(os.path.abspath(a.csv)), exist_ok=True)
        with open(a.csv, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["problem", "m", "blocks", "n", "reference", "solver", "status", "value", "relerr",
                        "iterations", "time", "correct", "reason"])
            for r in rows:
                for k in keys:
                    res = r[k]
                    w.writerow([r["name"], r["m"], r["blocks"], r["n"], "" if r["ref"] is None else r["ref"]["text"],
                                k, res["status"], res.get("value"), r[k + "_rel"], res.get("iterations"),
                                res.get("time"), int(bool(r[k + "_ok"])), res.get("reason", "")])
        print("table (CSV): %s" % os.path.relpath(os.path.abspath(a.csv), ROOT))
    profile(rows, keys, a.png)
    if a.md:
        os.makedirs(os.path.dirname(os.path.abspath(a.md)), exist_ok=True)
        with open(a.md, "w") as f:
            f.write(markdown(rows, keys, a, blas_name(a, env), lines))
        print("table (markdown): %s" % os.path.relpath(os.path.abspath(a.md), ROOT))
    print("performance profile: %s" % os.path.relpath(os.path.abspath(a.png), ROOT))


if __name__ == "__main__":
    main()
