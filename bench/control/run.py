"""`make control`: control LMIs written with the builder (bench/control/
ox_control_problem.m) at n states, each exported with ox_write_sdpa and
solved in the same run by ox (Octave's ox_sdp on the compiled problem, and
the command line <build>/oxsdp on the exported file) and by the compiled
peers CSDP, SDPA and DSDP on the exported file (bench/sdplib/peers.py); one
table (markdown and CSV) and a plot of time against n per family.

    /usr/bin/python3 bench/control/run.py [--build build] [--sizes 10,20,40,60,80,100]
        [--families lyapunov,hinf,feedback,polytope] [--timeout 120] [--tol 1e-8] [--jobs 1] [--peer-jobs 1]
        [--md docs/control.md] [--csv docs/control.csv] [--png docs/control.png]

Every run is a process of its own with OPENBLAS_NUM_THREADS=1 and
OMP_NUM_THREADS=1 and a time limit ("time limit" in the table). Times are
each solver's own (as in bench/sdplib/run.py): ox_sdp's info.time, the
command line's printed time, SDPA's "total time", DSDP's "DSDP Solve
Time"; CSDP prints none, so its time is the process's wall time (reading
the file included). Agreement: |value - value of ox (Octave)| / max(1,
|value of ox|) of every run that ends solved or inaccurate; a run agrees
within 1e-6.
"""

import argparse
import concurrent.futures
import csv
import datetime
import math
import os
import platform
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "sdplib"))
import peers  # noqa: E402
import run as sdplib  # noqa: E402

FAMILIES = [("lyapunov", "Lyapunov, min trace"), ("hinf", "bounded-real lemma (H-infinity norm)"),
            ("feedback", "state feedback, norm bound on Y"), ("polytope", "quadratic stability, 4 vertices")]
SOLVERS = [("ox", "ox (Octave)"), ("oxcli", "ox (command line)"), ("csdp", "CSDP"), ("sdpa", "SDPA"),
           ("dsdp", "DSDP")]
PEERS = ("csdp", "sdpa", "dsdp")
AGREE = 1e-6
# docs/control.md keeps what follows this line from one run to the next.
NOTES = "<!-- notes: kept by make control -->"


def run_ox(family, n, path, a, env):
    ev = ("warning('off', 'Octave:shadowed-function'); addpath('%s'); addpath('%s'); addpath('%s'); "
          "ox_control_one('%s', %d, '%s', %.3g)" % (os.path.abspath(os.path.join(ROOT, a.build, "octave")),
                                                  os.path.join(ROOT, "solver"), HERE, family, n, path, a.tol))
    out, err, code = sdplib.run_limited(["octave-cli", "--no-gui", "--no-window-system", "--norc", "-q", "--eval", ev],
                                        a.timeout, env)
    return sdplib.parse_result_line(out, err, code, a.timeout)


def agreement(res, ref):
    if res.get("status") not in ("solved", "inaccurate") or res.get("value") is None or ref is None:
        return None
    return abs(res["value"] - ref) / max(1.0, abs(ref))


def good_time(res):
    t = res.get("time")
    return t if res.get("status") in ("solved", "inaccurate") and t is not None and t > 0 else math.inf


def plot(rows, fams, keys, png):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    label = dict(SOLVERS)
    fig, axes = plt.subplots(2, 2, figsize=(10, 7.5), dpi=100)
    styles = {"ox": "o-", "oxcli": "o--", "csdp": "s-", "sdpa": "^-", "dsdp": "d-"}
    for ax, (fam, title) in zip(axes.flat, [f for f in FAMILIES if f[0] in fams]):
        for k in keys:
            pts = [(r["n"], good_time(r[k])) for r in rows if r["family"] == fam]
            pts = [(x, y) for x, y in pts if math.isfinite(y)]
            if pts:
                ax.plot([p[0] for p in pts], [p[1] for p in pts], styles.get(k, "-"), label=label[k])
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(title, fontsize=10)
        ax.set_xlabel("n (states)")
        ax.set_ylabel("solve time / s")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=8)
    fig.suptitle("Control LMIs: time against n (one BLAS thread)")
    fig.tight_layout()
    os.makedirs(os.path.dirname(os.path.abspath(png)), exist_ok=True)
    fig.savefig(png)


def summary(rows, keys):
    lines = []
    fams = sorted({r["family"] for r in rows}, key=[f for f, _ in FAMILIES].index)
    for k in keys:
        solved = sum(r[k]["status"] == "solved" for r in rows)
        agree = sum(r[k + "_agree"] is not None and r[k + "_agree"] <= AGREE for r in rows)
        lines.append("%s: solved %d of %d, agrees with ox (Octave) within %g on %d." % (
            dict(SOLVERS)[k], solved, len(rows), AGREE, agree))
    for fam in fams:
        ratios = []
        for r in rows:
            if r["family"] != fam or r["n"] < 40:
                continue
            best = min(good_time(r[p]) for p in PEERS if p in keys)
            ratios.append((r["n"], best / good_time(r["ox"]) if math.isfinite(best) else math.inf))
        if ratios:
            lines.append("%s, n >= 40: fastest peer / ox (Octave) = %s." % (
                fam, ", ".join("%g" % n + ": " + sdplib.fmt(q, ".2f") for n, q in ratios)))
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--sizes", default="10,20,40,60,80,100")
    ap.add_argument("--families", default=",".join(f for f, _ in FAMILIES))
    ap.add_argument("--solvers", default=",".join(k for k, _ in SOLVERS))
    ap.add_argument("--timeout", type=float, default=120.0)
    ap.add_argument("--tol", type=float, default=1e-8)
    ap.add_argument("--md", default=None)
    ap.add_argument("--csv", default=None)
    ap.add_argument("--png", default=os.path.join(ROOT, "docs", "control.png"))
    ap.add_argument("--jobs", type=int, default=1, help="families solved at once (default 1)")
    ap.add_argument("--peer-jobs", type=int, default=1, help="peers of one problem solved at once (default 1)")
    ap.add_argument("--keep", default=None, help="folder to keep the exported .dat-s files in")
    a = ap.parse_args()
    sizes = [int(s) for s in a.sizes.split(",") if s]
    fams = [f for f in a.families.split(",") if f]
    keys = [k for k, _ in SOLVERS if k in a.solvers.split(",") or k == "ox"]
    bad = set(fams) - {f for f, _ in FAMILIES}
    if bad or not sizes or not keys:
        sys.exit("control: unknown family %s, or no sizes or solvers" % ",".join(sorted(bad)))
    folder = a.keep or tempfile.mkdtemp(prefix="ox-control-")
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")

    def one_family(fam):
        out = []
        for n in sizes:
            path = os.path.join(folder, "%s-%d.dat-s" % (fam, n))
            row = {"family": fam, "n": n}
            # ox (Octave) builds and exports the problem: it always runs.
            row["ox"] = run_ox(fam, n, path, a, env)

            def solve(k):
                if not os.path.exists(path):
                    return sdplib.failed("no exported file")
                if k == "oxcli":
                    return sdplib.run_ox_cli(path, a, env)
                return peers.run(k, path, a.timeout, env)

            if "oxcli" in keys:
                row["oxcli"] = solve("oxcli")
            # --peer-jobs > 1: the peers of one problem at once.
            with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.peer_jobs)) as pp:
                runs = {k: pp.submit(solve, k) for k in keys if k in PEERS}
                for k, fut in runs.items():
                    row[k] = fut.result()
            ref = row["ox"].get("value") if row["ox"].get("status") in ("solved", "inaccurate") else None
            for k in keys:
                row[k + "_agree"] = agreement(row[k], ref)
            out.append(row)
            print("  %-9s %4d  m %-6s " % (fam, n, row["ox"].get("m", "-")) +
                  ", ".join("%s %s %s %s s" % (k, row[k]["status"], sdplib.fmt(row[k].get("iterations"), "d"),
                                                sdplib.fmt(row[k].get("time"), ".3g")) for k in keys),
                  file=sys.stderr, flush=True)
        return out

    # --jobs > 1 runs that many families at once (each run still one
    # process with one BLAS thread, on a core of its own while cores are free).
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        rows = [r for part in pool.map(one_family, fams) for r in part]
    label = dict(SOLVERS)
    lines = summary(rows, keys)
    for s in lines:
        print(s)
    if a.csv:
        with open(a.csv, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["family", "n", "m", "solver", "status", "value", "agreement", "iterations", "time",
                        "reason"])
            for r in rows:
                for k in keys:
                    res = r[k]
                    w.writerow([r["family"], r["n"], r["ox"].get("m"), k, res["status"], res.get("value"),
                                r[k + "_agree"], res.get("iterations"), res.get("time"), res.get("reason", "")])
    plot(rows, fams, keys, a.png)
    if a.md:
        out = ["# Control LMIs: ox beside CSDP, SDPA and DSDP", "",
               "Written by `make control` (`bench/control/run.py`) on %s: %s, %d cores, %s, one BLAS thread, "
               "every solver in the same run, at most %g s a run; ox at tolerance %g, the peers at their "
               "defaults; %d families at once (`--jobs`) and %d peers of a problem at once (`--peer-jobs`), "
               "each run on a core of its own. The problems: `bench/control/ox_control_problem.m` (builder), exported with "
               "`ox_write_sdpa`; ox (Octave) solves the compiled problem, every other column the exported "
               "file." % (datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC"), platform.machine(),
                          os.cpu_count(), sdplib.blas_name(a, env), a.timeout, a.tol, a.jobs, a.peer_jobs), ""]
        try:
            head = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"], capture_output=True,
                                  text=True).stdout.strip()
            out += ["ox at commit %s." % head, ""]
        except OSError:
            pass
        out += ["Each cell: status, iterations, agreement with ox (Octave)'s value (|difference| / max(1, "
                "|value|)), the solver's own time in seconds (CSDP: wall time). m: variables (entries of X, Y, "
                "scalars); blocks: the LMI orders (build: builder and `ox_compile`; export: `ox_write_sdpa`, "
                "seconds).", ""]
        out.append("| family | n | m | blocks | build / export | " + " | ".join(label[k] for k in keys) + " |")
        out.append("|---|---:|---:|---|---|" + "---|" * len(keys))
        for r in rows:
            best = min(good_time(r[k]) for k in keys)
            cells = []
            for k in keys:
                res = r[k]
                t = sdplib.fmt(res.get("time"), ".3g")
                if math.isfinite(best) and good_time(res) == best:
                    t = "**%s**" % t
                cells.append("%s %s %s %s" % (res["status"], sdplib.fmt(res.get("iterations"), "d"),
                                              sdplib.fmt(r[k + "_agree"], ".0e"), t))
            o = r["ox"]
            out.append("| %s | %d | %s | %s | %s / %s | %s |" % (
                r["family"], r["n"], sdplib.fmt(o.get("m"), "d"), o.get("blocks", "-"), sdplib.fmt(o.get("build"), ".2f"),
                sdplib.fmt(o.get("export"), ".2f"), " | ".join(cells)))
        out += [""] + ["- " + s for s in lines]
        notes = ["- %s, %s %d: %s" % (label[k], r["family"], r["n"], r[k]["reason"]) for r in rows for k in keys
                 if r[k].get("reason") and r[k]["status"] != "solved"]
        if notes:
            out += ["", "Runs not ending solved, and why:", ""] + notes
        out += ["", "![time against n](%s)" % os.path.basename(a.png), ""]
        # Notes written by hand below the marker of an earlier table stay.
        if os.path.exists(a.md):
            with open(a.md) as f:
                old = f.read()
            if NOTES in old:
                out += [NOTES + old.split(NOTES, 1)[1].rstrip("\n"), ""]
        with open(a.md, "w") as f:
            f.write("\n".join(out))
        print("table (markdown): %s" % os.path.relpath(os.path.abspath(a.md), ROOT))
    print("plot: %s" % os.path.relpath(os.path.abspath(a.png), ROOT))


if __name__ == "__main__":
    main()
