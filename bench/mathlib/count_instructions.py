#!/usr/bin/env python3
"""Instructions per call of the library's functions on every target core.

    count_instructions.py BUILD_DIR [NAME...]

Runs each core's mathlib_count program (built with -DKV_MATHLIB_COUNT_BENCH=ON)
under its qemu with one instruction per translation block and the execution
log, so that the log has one line per executed instruction. Two runs of a
function with different call counts differ by the instructions of the extra
calls; the same difference for the empty function "none" is the loop's share,
which is taken off. What remains is the function's instructions per call,
including its call and return and the wrapper's loads of its arguments.
Prints a Markdown table, one column per core.
"""
import glob
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

FEW, MANY = 64, 320  # calls per run; the difference is 256 calls


def executed_instructions(info, name, calls):
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "exec.log")
        emulator = info["emulator"]
        trace = ["-singlestep", "-d", "exec,nochain", "-D", log]
        if info["style"] == "semihost":
            # qemu-system-arm ... -semihosting-config enable=on,target=native -kernel
            config = emulator.index("-semihosting-config")
            args = list(emulator)
            args[config + 1] += ",arg=mathlib_count,arg=%s,arg=%d" % (name, calls)
            command = args[:-1] + trace + [args[-1], info["program"]]
        else:
            command = emulator + trace + [info["program"], name, str(calls)]
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        if result.returncode != 0:
            raise RuntimeError("%s: %s exited with %d: %s" % (info["build"], name, result.returncode,
                                                             result.stderr.decode(errors="replace")))
        with open(log, "rb") as f:
            return sum(1 for line in f if line.startswith(b"Trace "))


def per_call(info, name):
    share = (executed_instructions(info, name, MANY) - executed_instructions(info, name, FEW)) / (MANY - FEW)
    return share


def names_of(info):
    if info["style"] == "semihost":
        config = info["emulator"].index("-semihosting-config")
        args = list(info["emulator"])
        args[config + 1] += ",arg=mathlib_count"
        command = args + [info["program"]]
    else:
        command = info["emulator"] + [info["program"]]
    out = subprocess.run(command, stdout=subprocess.PIPE, check=True, timeout=60).stdout.decode()
    return [line for line in out.splitlines() if line and line != "none"]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build_dir = sys.argv[1]
    wanted = sys.argv[2:]
    infos = []
    for path in sorted(glob.glob(os.path.join(build_dir, "bench/mathlib/targets/*/mathlib_count_info.json"))):
        with open(path) as f:
            infos.append(json.load(f))
    if not infos:
        print("no mathlib_count programs in %s: configure with -DKV_MATHLIB_COUNT_BENCH=ON and build" % build_dir)
        return 1
    names = []
    for info in infos:
        for name in names_of(info):
            if name not in names and (not wanted or name in wanted):
                names.append(name)
    jobs = {}
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for info in infos:
            jobs[(info["build"], "none")] = pool.submit(per_call, info, "none")
            available = names_of(info)
            for name in names:
                if name in available:
                    jobs[(info["build"], name)] = pool.submit(per_call, info, name)
        counts = {key: job.result() for key, job in jobs.items()}
    builds = [info["build"] for info in infos]
    print("| function | " + " | ".join(builds) + " |")
    print("|---|" + "---:|" * len(builds))
    for name in names:
        cells = []
        for build in builds:
            if (build, name) in counts:
                cells.append("%.1f" % (counts[(build, name)] - counts[(build, "none")]))
            else:
                cells.append("-")
        print("| %s | %s |" % (name, " | ".join(cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
