"""Compares the gdb.sum of the server's run with qemu's.

Prints passes and fails per target; exits 1 when the server does not pass a
check that qemu passes and expected-differences.txt does not list it, or when
that file lists a check the server now passes as qemu does (a stale entry).

    compare_results.py SERVER_SUM QEMU_SUM EXPECTED_DIFFERENCES
"""
import collections
import pathlib
import re
import sys

RESULT = re.compile(r"^(PASS|FAIL|XPASS|XFAIL|KFAIL|KPASS|UNRESOLVED|UNTESTED|UNSUPPORTED): (.*)$")
FAILING = ("FAIL", "UNRESOLVED", "XPASS", "KPASS")


def read_results(path):
    """Each check's results, in order, by its name; a missing file has none."""
    results = collections.defaultdict(list)
    file = pathlib.Path(path)
    if not file.exists():
        return results
    for line in file.read_text(errors="replace").splitlines():
        match = RESULT.match(line)
        if match:
            results[match.group(2).strip()].append(match.group(1))
    return results


def read_expected(path):
    """Checks listed as expected differences: a check, a tab, its reason."""
    expected = {}
    for number, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        check, tab, reason = line.partition("\t")
        if not tab or not reason.strip():
            sys.exit(f"{path}:{number}: a check, a tab and a one-line reason expected")
        expected[check.strip()] = reason.strip()
    return expected


def figures(results):
    counts = collections.Counter(status for statuses in results.values() for status in statuses)
    failed = sum(counts[status] for status in FAILING)
    return f"{counts['PASS']} passed, {failed} failed, {counts['UNSUPPORTED'] + counts['UNTESTED']} not run"


def main(server_sum, qemu_sum, expected_path):
    server = read_results(server_sum)
    qemu = read_results(qemu_sum)
    expected = read_expected(expected_path)
    print(f"gdb testsuite, server on the emulated Cortex-M4: {figures(server)}")
    print(f"gdb testsuite, qemu mps2-an386 gdbstub:          {figures(qemu)}")
    if not qemu:
        print("gdb testsuite: qemu's run gave no results")
        return 1

    differences = [check for check, statuses in qemu.items()
                   if server.get(check, []).count("PASS") < statuses.count("PASS")]
    unexpected = [check for check in differences if check not in expected]
    stale = [check for check in expected if check not in differences]
    for check in differences:
        if check in expected:
            print(f"expected difference: {check}: {expected[check]}")
    for check in unexpected:
        print(f"FAILED on the server, passed on qemu: {check}")
    for check in stale:
        print(f"listed as a difference but passed as on qemu: {check}")
    return 1 if unexpected or stale else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
