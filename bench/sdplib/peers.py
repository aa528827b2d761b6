"""The compiled peer solvers of `make sdplib` (Debian's coinor-csdp, sdpa and
dsdp), run as programs on an SDPA file, and what their printed output says,
in the terms of the file's problem

    minimise c'x  subject to  x_1 F_1 + ... + x_m F_m - F_0 >= 0.

Each parse_* function takes the text the program printed and returns
{"status", "value", "iterations", "time", "reason"}: status one of solved,
inaccurate, infeasible, unbounded, stalled, limit (or "error" when the text
is not what the program prints); value is c'x of the last point; time the
program's own reported solve time. Every peer is run in a fresh folder of its
own (CSDP reads a param.csdp it finds there).

Who calls the file's problem what:
  CSDP:  its dual (min a'y) is the file's problem; "Dual objective value" is
         c'x; "primal infeasible" means the file's problem is unbounded,
         "dual infeasible" that it is infeasible. It prints no time: the
         time is the process's wall time (reading the file included).
  SDPA:  its primal is the file's problem (objValPrimal = c'x); pUNBD and
         pFEAS_dINF mean unbounded, dUNBD and pINF_dFEAS infeasible;
         "total time" is its solve time (file reading apart).
  DSDP:  maximises -c'x ("DSDP Solution" is -c'x); "Primal Unbounded, Dual
         Infeasible" means the file's problem is infeasible, "Dual Unbounded,
         Primal Infeasible" unbounded; "DSDP Solve Time" is its solve time.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

SDPA_PARAMS = "/usr/share/sdpa/param.sdpa"

_NUM = r"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?nan|[-+]?inf)"


def _number(pattern, text, last=False):
    found = re.findall(pattern, text, re.MULTILINE)
    if not found:
        return None
    try:
        return float(found[-1] if last else found[0])
    except ValueError:
        return None


def _result(status, value=None, iterations=None, seconds=None, reason=""):
    return {"status": status, "value": value, "iterations": iterations, "time": seconds, "reason": reason}


def parse_csdp(text, returncode, wall):
    """CSDP's stdout and exit code; wall: the seconds the process took."""
    iters = re.findall(r"^Iter:\s*(\d+)", text, re.MULTILINE)
    iterations = int(iters[-1]) if iters else None
    value = _number(r"^Dual objective value:\s*" + _NUM, text)
    if re.search(r"^Success: SDP solved", text, re.MULTILINE):
        status, reason = "solved", ""
    elif re.search(r"^Success: SDP is dual infeasible", text, re.MULTILINE):
        status, reason, value = "infeasible", "", None
    elif re.search(r"^Success: SDP is primal infeasible", text, re.MULTILINE):
        status, reason, value = "unbounded", "", None
    elif re.search(r"^Partial Success", text, re.MULTILINE):
        status, reason = "inaccurate", "partial success (exit %d)" % returncode
    elif iterations is None:
        return _result("error", reason="no CSDP output (exit %d)" % returncode)
    else:
        last = [s for s in text.splitlines() if s.strip()]
        reason = (last[-1].strip() if last else "") + " (exit %d)" % returncode
        status = "limit" if returncode == 4 else "stalled"
    return _result(status, value, iterations, wall, reason)


_SDPA_STATUS = {"pdOPT": "solved", "pUNBD": "unbounded", "pFEAS_dINF": "unbounded", "dUNBD": "infeasible",
                "pINF_dFEAS": "infeasible", "pdFEAS": "inaccurate"}


def parse_sdpa(text):
    """The output file SDPA writes (-o)."""
    phase = re.search(r"^phase\.value\s*=\s*(\S+)", text, re.MULTILINE)
    if not phase:
        return _result("error", reason="no phase.value in SDPA's output")
    phase = phase.group(1)
    iterations = _number(r"^\s*Iteration\s*=\s*(\d+)", text)
    iterations = None if iterations is None else int(iterations)
    seconds = _number(r"^total time\s*=\s*" + _NUM, text)
    maxit = _number(r"^maxIteration\s*=\s*(\d+)", text)
    status = _SDPA_STATUS.get(phase)
    if status is None:
        status = "limit" if maxit is not None and iterations is not None and iterations >= maxit else "stalled"
    value = _number(r"^objValPrimal\s*=\s*" + _NUM, text) if status in ("solved", "inaccurate", "stalled",
                                                                         "limit") else None
    return _result(status, value, iterations, seconds, "" if status == "solved" else "phase " + phase)


def parse_dsdp(text):
    """DSDP's stdout."""
    seconds = _number(r"^DSDP Solve Time:\s*" + _NUM, text)
    rows = re.findall(r"^(\d+)\s+[-+]?\d", text, re.MULTILINE)
    iterations = int(rows[-1]) if rows else None
    solution = _number(r"^DSDP Solution:\s*" + _NUM, text)
    if seconds is None:
        return _result("error", reason="no DSDP solve time in its output")
    if re.search(r"^DSDP Primal Unbounded, Dual Infeasible", text, re.MULTILINE):
        return _result("infeasible", None, iterations, seconds)
    if re.search(r"^DSDP Dual Unbounded, Primal Infeasible", text, re.MULTILINE):
        return _result("unbounded", None, iterations, seconds)
    value = None if solution is None else -solution
    if re.search(r"^DSDP Converged\.", text, re.MULTILINE):
        return _result("solved", value, iterations, seconds)
    why = re.search(r"^(DSDP Terminated.*|DSDP .*Maximum.*)$", text, re.MULTILINE)
    reason = why.group(1).strip() if why else "not converged"
    return _result("limit" if "Maximum" in reason or "Iteration" in reason else "stalled", value, iterations,
                   seconds, reason)


def _run(cmd, folder, timeout, env):
    """(stdout, exit code or None when the time limit ended it, wall seconds)."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=folder, text=True,
                         errors="replace", start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, _ = p.communicate()
        return out, None, time.perf_counter() - t0
    return out, p.returncode, time.perf_counter() - t0


def _limited(timeout):
    return _result("time limit", seconds=float(timeout), reason="more than %g s" % timeout)


def run(peer, path, timeout, env):
    """Runs one peer ("csdp", "sdpa" or "dsdp") on the SDPA file at path."""
    program = {"csdp": "csdp", "sdpa": "sdpa", "dsdp": "dsdp5"}[peer]
    if shutil.which(program) is None:
        return _result("error", reason="%s is not installed" % program)
    folder = tempfile.mkdtemp(prefix="sdplib-%s-" % peer)
    try:
        if peer == "csdp":
            out, code, wall = _run([program, path], folder, timeout, env)
            return _limited(timeout) if code is None else parse_csdp(out, code, wall)
        if peer == "sdpa":
            result = os.path.join(folder, "result.out")
            out, code, _ = _run([program, "-ds", path, "-o", result, "-p", SDPA_PARAMS], folder, timeout, env)
            if code is None:
                return _limited(timeout)
            if not os.path.exists(result):
                return _result("error", reason="SDPA wrote no output (exit %d)" % code)
            with open(result, errors="replace") as f:
                return parse_sdpa(f.read())
        out, code, _ = _run([program, path], folder, timeout, env)
        return _limited(timeout) if code is None else parse_dsdp(out)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
