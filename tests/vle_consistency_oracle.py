#!/usr/bin/env python3
"""An independent calculation of the VLE consistency statistics.

tests/vle_consistency_oracle.py INSPECT_TESTS: runs the inspector's unit
tests to write the generated series (consistent by construction, and with
one planted fault each) together with the statistics the inspector found,
then recomputes every statistic with numpy and scipy and compares:
the end-point deviations, the area ratio D, Herington's |D - J|, the point
test's mean |dy1| (a Redlich-Kister fit of GE/RT by scipy's least_squares on
P or T) and the infinite-dilution deviations. Exits 77 (skipped) where
python3-numpy or python3-scipy is missing.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from numpy.polynomial import polynomial as P
    from scipy import integrate, optimize
except ImportError as missing:
    print(f"skipped: {missing.name} is missing (apt-get install python3-numpy python3-scipy)")
    sys.exit(77)

MMHG = 101325.0 / 760.0


def saturation(antoine, kelvin):
    a, b, c = antoine
    return 10.0 ** (a - b / (c + kelvin - 273.15)) * MMHG


def boiling(antoine, pascal):
    a, b, c = antoine
    # Above Antoine's pole at t = -C the pressure rises monotonically.
    low = 273.15 - c + 1e-6
    log_p = lambda t: math.log(10) * (a - b / (c + t - 273.15)) + math.log(MMHG / pascal)
    return optimize.brentq(log_p, low, 5000.0, xtol=1e-13)


def states(case):
    for x, y, v in zip(case["x1"], case["y1"], case["value"]):
        if case["isobaric"]:
            yield x, y, v, case["constant"]
        else:
            yield x, y, case["constant"], v


def interior(case):
    points = []
    for x, y, t, p in states(case):
        if 0 < x < 1 and 0 < y < 1:
            s1, s2 = saturation(case["antoine1"], t), saturation(case["antoine2"], t)
            points.append((x, y, t, p, math.log(y * p / (x * s1)), math.log((1 - y) * p / ((1 - x) * s2)), s1, s2))
    return points


def end_deviation(case, component):
    antoine = case["antoine1"] if component == 1 else case["antoine2"]
    pure = 1.0 if component == 1 else 0.0
    measured = [v for x, v in zip(case["x1"], case["value"]) if x == pure]
    offset = None
    if not measured:
        dilute = []
        for x1, y1, t, p in states(case):
            x, y = (x1, y1) if component == 1 else (1 - x1, 1 - y1)
            if 0 < x < 1 and y > 0 and 1 - x <= 0.2:
                dilute.append((1 - x, math.log(y * p / (x * saturation(antoine, t)))))
        dilute.sort()
        offset = dilute[0][1]
        if len(dilute) >= 2:
            (s1, l1), (s2, l2) = dilute[0], dilute[1]
            # ln gamma of the solvent = a + c s^2 through both points.
            a_c = np.linalg.solve([[1, s1 * s1], [1, s2 * s2]], [l1, l2])
            if s2 * s2 - s1 * s1 > 0.1 * s2 * s2:
                offset = a_c[0]
    if case["isobaric"]:
        reference = boiling(antoine, case["constant"])
        end = measured[0] if measured else boiling(antoine, case["constant"] * math.exp(-offset))
        return end - reference
    reference = saturation(antoine, case["constant"])
    end = measured[0] if measured else reference * math.exp(offset)
    return 100 * (end - reference) / reference


def area_percent(points):
    x = np.array([p[0] for p in points])
    f = np.array([p[4] - p[5] for p in points])
    cubic = P.polyfit(x, f, 3)
    low, high = x.min(), x.max()  # the measured range of x1
    roots = [r.real for r in P.polyroots(cubic) if abs(r.imag) < 1e-12 and low < r.real < high]
    signed = integrate.quad(lambda t: P.polyval(t, cubic), low, high, epsabs=1e-14)[0]
    absolute = integrate.quad(lambda t: abs(P.polyval(t, cubic)), low, high,
                              points=roots or None, epsabs=1e-14, limit=200)[0]
    return 100 * abs(signed) / absolute


def model_gammas(a, x1):
    # ln gamma from GE/RT = x1 x2 sum a_k (x1 - x2)^k, differentiated numerically
    # here (central differences of n GE/RT in the mole numbers).
    def total(n1, n2):
        n = n1 + n2
        z1 = n1 / n
        return n * z1 * (1 - z1) * sum(ak * (2 * z1 - 1) ** k for k, ak in enumerate(a))
    h = 1e-6
    n1, n2 = x1, 1 - x1
    return ((total(n1 + h, n2) - total(n1 - h, n2)) / (2 * h),
            (total(n1, n2 + h) - total(n1, n2 - h)) / (2 * h))


def predict(case, point, a):
    x1, _, t, p, _, _, s1, s2 = point
    l1, l2 = model_gammas(a, x1)
    g1, g2 = math.exp(l1), math.exp(l2)
    if not case["isobaric"]:
        pressure = x1 * g1 * s1 + (1 - x1) * g2 * s2
        return x1 * g1 * s1 / pressure, (pressure - p) / p
    A1, A2, pressure = case["antoine1"], case["antoine2"], case["constant"]
    def log_saturation(antoine, temp):
        a, b, c = antoine
        return math.log(10) * (a - b / (c + temp - 273.15)) + math.log(MMHG)
    bubble = lambda temp: np.logaddexp(math.log(x1 * g1) + log_saturation(A1, temp),
                                       math.log((1 - x1) * g2) + log_saturation(A2, temp)) - math.log(pressure)
    low, high = 273.15 - min(A1[2], A2[2]) + 1e-9, 1e5
    if bubble(low) > 0 or bubble(high) < 0:
        return math.nan, 1e3  # no bubble point: a residual the fit moves away from
    temp = optimize.brentq(bubble, low, high, xtol=1e-12)
    return x1 * g1 * saturation(A1, temp) / pressure, temp - t


def point_fit(case, points):
    terms = 4 if len(points) >= 8 else 3
    rows = [[x * (1 - x) * (2 * x - 1) ** k for k in range(terms)] for x, *_ in points]
    measured = [x * l1 + (1 - x) * l2 for x, _, _, _, l1, l2, _, _ in points]
    start = np.linalg.lstsq(np.array(rows), np.array(measured), rcond=None)[0]
    fit = optimize.least_squares(lambda a: [predict(case, pt, a)[1] for pt in points], start,
                                 xtol=1e-15, ftol=1e-15, gtol=1e-15)
    return fit.x


def sum_of_squares(case, points, a):
    return sum(predict(case, pt, a)[1] ** 2 for pt in points)


def mean_vapour_deviation(case, points, a):
    return float(np.mean([abs(pt[1] - predict(case, pt, a)[0]) for pt in points]))


def infinite_deviation(points, a):
    largest = 0
    for component in (1, 2):
        x, v = [], []
        for pt in points:
            xi = pt[0] if component == 1 else 1 - pt[0]
            if xi <= 0.5:
                x.append(xi)
                v.append((pt[4] if component == 1 else pt[5]) / (1 - xi) ** 2)
        data = np.polyfit(x, v, 1)[1]
        limit = sum(ak * ((-1) ** k if component == 1 else 1) for k, ak in enumerate(a))
        largest = max(largest, 100 * abs(limit - data) / abs(data))
    return largest


def main():
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "cases.json")
        run = subprocess.run([sys.argv[1], "--gtest_filter=VleOracleCases.*"],
                             env=dict(os.environ, MORVEX_VLE_ORACLE_CASES=path),
                             capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(path):
            print(run.stdout, run.stderr)
            return 1
        with open(path, encoding="utf-8") as cases_file:
            cases = json.load(cases_file)
    failures = 0

    def compare(case, what, found, expected, tolerance):
        nonlocal failures
        agrees = found is not None and abs(found - expected) <= tolerance
        print(f"{'ok  ' if agrees else 'FAIL'} {case['name']}: {what} {found} against {expected}")
        failures += 0 if agrees else 1

    for case in cases:
        compare(case, "end points", case["ends"],
                max(abs(end_deviation(case, 1)), abs(end_deviation(case, 2))), 1e-6)
        points = interior(case)
        largest = max(max(abs(p[4]), abs(p[5])) for p in points)
        if largest < 0.02:
            # Near-ideal: the inspector reports no area statistic.
            compare(case, "area (none where near-ideal)", 0.0 if case["area"] is None else None,
                    0.0, 0)
        else:
            d = area_percent(points)
            compare(case, "area D", case["area"], d, 1e-6)
            if case["isobaric"]:
                temperatures = case["value"]
                j = 150 * (max(temperatures) - min(temperatures)) / min(temperatures)
                compare(case, "Herington |D - J|", case["herington"], abs(d - j), 1e-6)
        # The point test: the inspector's fit is a least-squares minimum (no
        # worse than scipy's from the same start), and its statistics, taken
        # here at its coefficients, are the inspector's. Where the fit is well
        # determined both minima give the same mean |dy1|.
        theirs = case["fit"]
        ours = point_fit(case, points)
        s_theirs, s_ours = sum_of_squares(case, points, theirs), sum_of_squares(case, points, ours)
        compare(case, "point fit's sum of squares (no worse than scipy's)",
                min(s_theirs, s_ours), s_theirs, 1e-9 + 1e-6 * s_theirs)
        compare(case, "point test mean |dy1| at the fit", case["point"],
                mean_vapour_deviation(case, points, theirs), 1e-9)
        if s_ours < 1e-3:
            compare(case, "point test mean |dy1| at scipy's fit", case["point"],
                    mean_vapour_deviation(case, points, ours), 1e-6)
        if not case["isobaric"] and largest >= 0.02:
            compare(case, "infinite dilution", case["infinite"], infinite_deviation(points, theirs),
                    1e-6)
    print(f"{len(cases)} series, {failures} disagreements")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
