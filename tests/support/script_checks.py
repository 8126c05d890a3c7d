"""Checks for the Python test scripts: a failed check is reported and
counted, the script goes on, and run_tests ends it with the verdict."""

import sys

FAILURES = []


def fail(text):
    FAILURES.append(text)
    print("FAIL: " + text, file=sys.stderr)


def check(cond, text):
    if not cond:
        fail(text)
    return cond


def run_tests(tests):
    """Runs the tests named on the command line, or all; one that raises is
    a failure and the others still run. Exits 1 after any failure."""
    only = sys.argv[1:]
    for test in tests:
        if only and test.__name__ not in only:
            continue
        before = len(FAILURES)
        try:
            test()
        except Exception as e:
            fail(f"{test.__name__}: {type(e).__name__}: {e}")
        print(("ok   " if len(FAILURES) == before else "FAIL ") + test.__name__, flush=True)
    sys.exit(1 if FAILURES else 0)
