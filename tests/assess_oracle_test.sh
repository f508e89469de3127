#!/bin/sh
# The directory tests of assess against an independent reckoning: the demo
# built in a scratch folder, `assess COMPONENT --json-lines` read back, and
# each component's molar mass from its formula computed again with Debian's
# python3-periodictable (its own table of atomic weights) and its CAS check
# digit worked out again here. Debian's own python3 runs it, where the
# package installs.
# Usage: assess_oracle_test.sh MORVEX MORVEX_INSPECT DEMO_FOLDER
set -eu
program=$1
inspector=$2
demo=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$demo"/* "$scratch"/
cd "$scratch"
printf 'ALL\n1\nN\n' | "$program" >/dev/null
"$inspector" assess COMPONENT --json-lines >assess.jsonl 2>/dev/null
/usr/bin/python3 - assess.jsonl "$scratch/stoff.txt" <<'PY'
import json, re, sys
import periodictable

formulas, cas = {}, {}
lines = [l for l in open(sys.argv[2]) if not l.startswith("  _#")][1:]
for block in range(len(lines) // 3):
    first, second, third = lines[3 * block: 3 * block + 3]
    number = int(first[0:4])
    cas[number] = second[30:42].strip()
    formulas[number] = third[99:110].strip()

failures = 0
for line in open(sys.argv[1]):
    result = json.loads(line)
    number = result["dataSet"]
    tests = {t["test"]: t for t in result["tests"]}
    # The molar mass the formula gives, g/mol, as assess shows it.
    shown = tests["molar mass against the formula"]["statistic"]
    computed = float(re.search(re.escape(formulas[number]) + r" ([0-9.]+) g/mol", shown).group(1))
    oracle = periodictable.formula(formulas[number]).mass
    if abs(computed / oracle - 1) > 1e-4:
        print(f"component {number}: {formulas[number]} {computed} g/mol, periodictable {oracle}")
        failures += 1
    digits = cas[number].replace("-", "")
    check = sum(int(d) * (k + 1) for k, d in enumerate(reversed(digits[:-1]))) % 10
    verdict = tests["CAS registry number check digit"]["verdict"]
    if (verdict == "pass") != (check == int(digits[-1])):
        print(f"component {number}: CAS {cas[number]} check {check}, assess says {verdict}")
        failures += 1
    if f"computed {check}" not in tests["CAS registry number check digit"]["statistic"]:
        print(f"component {number}: assess does not compute check digit {check}")
        failures += 1
sys.exit(1 if failures else 0)
PY
