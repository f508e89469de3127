#!/usr/bin/env python3
"""The ThermoML export against the standard's schema and against the bank.

  thermoml_test.py MORVEX INSPECT DEMO_DIR THERMOML_DIR SCRATCH [GENERATOR]

For the demo's bank and, where GENERATOR (morvex_test_generate) is given, a
generated bank: builds the bank with morvex, writes `export ALL --format
thermoml`, validates every document with xmllint against ThermoML.xsd,
checks that a document with its first ePresentation removed does not
validate (the validation is live), and reads every value back with Python's
own XML parser to compare it with the bank's CSV export: to the last bit
where the value leaves in the unit the bank stores it in, within the
conversion's rounding where it is converted (against the CSV export in SI).
With the default profile, which gives a generated bank's other VLE kind
codes no series, those data sets are left out with a note and a comment in
their documents, and the rest is written. Also the refusals: documents
already there, a folder that does not exist, --units, a profile without the
meaning of any data set's property. Exits 77 (skipped) where
THERMOML_DIR or xmllint is absent.
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.iupac.org/namespaces/ThermoML}"
# The standard's unit of each quantity name, as a factor to SI.
FACTORS = {"kPa": 1000.0, "kJ/mol": 1000.0}
# The fields the default profile stores in the standard's unit (or without
# one): these leave unconverted and must read back to the last bit.
EXACT = {
    "VLE": {"x1", "x2", "x3", "y1", "y2", "y3", "headerValue"},
    "LLE": {"headerValue"} | {f"x({p},{c})" for p in (1, 2) for c in (1, 2, 3, 4)},
    "HE": {"x1", "x2", "x3", "x4", "headerValue1", "headerValue2"},
    "CPE": {"x1", "x2", "x3", "x4", "headerValue1", "headerValue2", "pointValue"},
    "GLE": {"x1", "x2", "x3", "y1", "y2", "y3", "headerValue", "pointValue"},
    "ACT": {"R2"},
}
KINDS = ["VLE", "LLE", "HE", "ACT", "GLE", "CPE"]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def run(args, cwd, stdin=None, status=0):
    done = subprocess.run(args, cwd=cwd, input=stdin, capture_output=True, text=True)
    if status is not None and done.returncode != status:
        fail(f"{' '.join(args)}: status {done.returncode}, not {status}: {done.stderr}")
    return done


def validates(xsd, path):
    done = subprocess.run(["xmllint", "--noout", "--schema", xsd, path], capture_output=True,
                          text=True)
    return done.returncode == 0, done.stderr


def csv_rows(inspect, bank, args):
    text = run([inspect] + args, bank).stdout
    return list(csv.reader(io.StringIO(text)))


def kind_tables(inspect, bank, kind):
    """{key: (as-stored row, SI row)} by field name; key (data set, point), ACT (set, n)."""
    stored = csv_rows(inspect, bank, ["export", kind, "--format", "csv", "--field-names"])
    si = csv_rows(inspect, bank, ["export", kind, "--format", "csv", "--units", "si"])
    names = stored[0]
    table = {}
    seen = {}
    for row, si_row in zip(stored[1:], si[1:]):
        a, b = dict(zip(names, row)), dict(zip(names, si_row))
        if kind == "ACT":
            seen[a["setNumber"]] = seen.get(a["setNumber"], 0) + 1
            table[(int(a["setNumber"]), seen[a["setNumber"]])] = (a, b)
        elif a["point"]:
            table[(int(a["dataSet"]), int(a["point"]))] = (a, b)
    return table


def slot_of(row, compound, kind):
    if kind == "ACT":
        return 1 if row["C3"] == compound else 2
    for slot in range(1, 6):
        if row.get(f"componentNumber{slot}") == compound:
            return slot
    raise KeyError(compound)


def field_of(kind, quantity, row, xml_phase):
    """The bank's field a ThermoML quantity comes from."""
    name, compound, phase = quantity
    if name == "Mole fraction":
        slot = slot_of(row, compound, kind)
        if kind == "LLE":
            return f"x({xml_phase[-1]},{slot})"
        return ("y" if phase == "Gas" else "x") + str(slot)
    if kind == "ACT":
        return "R2" if name == "Activity coefficient" else "R1"
    if kind == "VLE":
        return "pointValue1"
    return "pointValue"


def compare(kind, field, xml_text, unit_name, stored, si, where):
    value = float(xml_text)
    if field in EXACT[kind]:
        if value != float(stored[field]):
            fail(f"{where} {field}: {xml_text} is not the stored {stored[field]}")
        return
    expected = float(si[field]) / FACTORS.get(unit_name, 1.0)
    if abs(value - expected) > 1e-12 * max(1.0, abs(expected)):
        fail(f"{where} {field}: {xml_text} is not {expected} (SI {si[field]})")


def unit_of(name):
    return name.rsplit(", ", 1)[1] if ", " in name else ""


def read_back(inspect, bank, out):
    parser_target = lambda: ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))
    compounds = {r[0]: dict(zip(csv_rows(inspect, bank, ["export", "COMPONENT", "--format", "csv",
                                                         "--field-names"])[0], r))
                 for r in csv_rows(inspect, bank, ["export", "COMPONENT", "--format", "csv",
                                                   "--field-names"])[1:]}
    checked = {kind: 0 for kind in KINDS}
    tables = {kind: kind_tables(inspect, bank, kind) for kind in KINDS}
    act_seen = {}
    for name in sorted(os.listdir(out)):
        kind = name.split("-")[0].split(".")[0]
        root = ET.parse(os.path.join(out, name), parser=parser_target()).getroot()
        for compound in root.iter(NS + "Compound"):
            number = compound.find(f"{NS}RegNum/{NS}nOrgNum").text
            entry = compounds.get(number)
            names = [e.text for e in compound.findall(NS + "sCommonName")]
            if entry and names[:1] != [entry["T1"].strip()]:
                fail(f"{name}: compound {number} is called {names}, not {entry['T1']}")
            formula = compound.find(NS + "sFormulaMolec")
            if entry and (formula is None) != (entry["T4"].strip() == ""):
                fail(f"{name}: compound {number} formula")
            if entry and formula is not None and formula.text != entry["T4"].strip():
                fail(f"{name}: compound {number} formula {formula.text}")
        for data in root.iter(NS + "PureOrMixtureData"):
            comment = next(c.text for c in data if c.tag is ET.Comment)
            number = int(re.search(r"(?:data set|set) (\d+)", comment).group(1))
            props, variables = {}, {}
            for prop in data.findall(NS + "Property"):
                method = prop.find(NS + "Property-MethodID")
                prop_name = method.find(f".//{NS}ePropName").text
                compound = method.find(f"{NS}RegNum/{NS}nOrgNum")
                phase = prop.find(f"{NS}PropPhaseID/{NS}ePropPhase").text
                props[prop.find(NS + "nPropNumber").text] = (
                    prop_name, compound.text if compound is not None else None, phase)
            for var in data.findall(NS + "Variable"):
                var_name = var.find(f"{NS}VariableID/{NS}VariableType/*").text
                compound = var.find(f"{NS}VariableID/{NS}RegNum/{NS}nOrgNum")
                phase = var.find(f"{NS}VarPhaseID/{NS}eVarPhase")
                variables[var.find(NS + "nVarNumber").text] = (
                    var_name, compound.text if compound is not None else None,
                    phase.text if phase is not None else "Liquid")
            # A point left out is a comment in its place.
            points, index = [], 0
            for child in data:
                if child.tag is ET.Comment and re.match(r" ?left out: point \d+,", child.text):
                    index += 1
                elif child.tag == NS + "NumValues":
                    index += 1
                    points.append((index, child))
            for index, values in points:
                if kind == "ACT":
                    act_seen[number] = act_seen.get(number, 0) + 1
                    key = (number, act_seen[number])
                else:
                    key = (number, index)
                if key not in tables[kind]:
                    fail(f"{name}: {key} is no row of the {kind} CSV export")
                    continue
                stored, si = tables[kind][key]
                where = f"{name} {kind} {key}"
                for tag, numbers, table in (("VariableValue", "nVarNumber", variables),
                                            ("PropertyValue", "nPropNumber", props)):
                    for value in values.findall(NS + tag):
                        quantity = table[value.find(NS + numbers).text]
                        field = field_of(kind, quantity, stored, quantity[2])
                        text = value.find(NS + ("nVarValue" if tag[0] == "V" else "nPropValue")).text
                        compare(kind, field, text, unit_of(quantity[0]), stored, si, where)
                        checked[kind] += 1
            for constraint in data.findall(NS + "Constraint"):
                ctype = constraint.find(f"{NS}ConstraintID/{NS}ConstraintType/*").text
                text = constraint.find(NS + "nConstraintValue").text
                if ctype == "Mole fraction":  # ACT's infinite dilution
                    if float(text) != 0:
                        fail(f"{name}: solute mole fraction {text}")
                    continue
                stored, si = tables[kind][next(k for k in tables[kind] if k[0] == number)]
                fields = [f for f in ("headerValue", "headerValue1", "headerValue2")
                          if f in stored and (("Temperature" in ctype) == (f != "headerValue2"))]
                if kind in ("VLE", "GLE", "LLE"):
                    fields = ["headerValue"]
                compare(kind, fields[0], text, unit_of(ctype), stored, si, f"{name} constraint")
                checked[kind] += 1
    return checked


def validate_all(xsd, out, label):
    documents = sorted(os.listdir(out))
    for name in documents:
        ok, errors = validates(xsd, os.path.join(out, name))
        if not ok:
            fail(f"{label} {name} does not validate: {errors}")
    return documents


def check_left_out(inspect, xsd, bank, label):
    """With the default profile, the VLE data sets of kind codes it gives no
    series are left out, each with a note and a comment in its document, and
    the rest is written and validates."""
    out = os.path.join(bank, "thermoml-default")
    os.mkdir(out)
    done = run([inspect, "export", "ALL", "--format", "thermoml", "--output", "thermoml-default"],
               bank)
    codes = json.loads(run([inspect, "profile"], bank).stdout)["kinds"]["VLE"]["kindCodes"]
    rows = csv_rows(inspect, bank, ["export", "VLE", "--format", "csv", "--field-names"])[1:]
    expected = {int(row[0]) for row in rows if row[2] not in codes}
    noted = {int(n) for n in re.findall(r"VLE data set (\d+) left out of \S+: .*no meaning given",
                                        done.stderr)}
    commented = set()
    for name in validate_all(xsd, out, label + " (default profile)"):
        if name.startswith("VLE-"):
            text = open(os.path.join(out, name), encoding="utf-8").read()
            commented |= {int(n) for n in re.findall(r"<!-- left out: VLE data set (\d+) ", text)}
    if noted != expected or commented != expected:
        fail(f"{label}: VLE data sets left out: noted {sorted(noted)}, in the documents "
             f"{sorted(commented)}, not {sorted(expected)}")
    print(f"{label}: default profile: {len(expected)} VLE data sets left out with a note")
    return out


def check_bank(morvex, inspect, xsd, bank, label, every_kind):
    run([morvex], bank, stdin="ALL\n1\nN\n")
    lenient = check_left_out(inspect, xsd, bank, label)
    out = os.path.join(bank, "thermoml")
    os.mkdir(out)
    # The default profile means VLE kind code 1 alone; a generated bank's
    # other kind codes are given its meanings beside the name file.
    profile = json.loads(run([inspect, "profile"], bank).stdout)
    codes = profile["kinds"]["VLE"]["kindCodes"]
    for row in csv_rows(inspect, bank, ["export", "VLE", "--format", "csv", "--field-names"])[1:]:
        codes.setdefault(row[2], codes["1"])
    with open(os.path.join(bank, "morvex-profile.json"), "w", encoding="utf-8") as f:
        json.dump(profile, f)
    # The values written with the default profile, read back against the
    # CSV export in SI, which converts every kind code's values once the
    # profile gives them all meaning.
    read_back(inspect, bank, lenient)
    done = run([inspect, "export", "ALL", "--format", "thermoml", "--output", "thermoml"], bank)
    if "left out of" in done.stderr:
        fail(f"{label}: data sets left out with a profile that gives them meaning: {done.stderr}")
    documents = validate_all(xsd, out, label)
    kinds = {name.split("-")[0].split(".")[0] for name in documents}
    if every_kind and kinds != set(KINDS):
        fail(f"{label}: documents of {sorted(kinds)}, not of every kind")
    checked = read_back(inspect, bank, out)
    for kind in KINDS:
        if every_kind and checked[kind] == 0:
            fail(f"{label}: no {kind} value read back")
    print(f"{label}: {len(documents)} documents validate; values read back: {checked}")
    return out, documents


def check_refusals(inspect, bank, out, documents):
    first = os.path.join(out, documents[0])
    before = open(first, "rb").read()
    done = run([inspect, "export", "ALL", "--format", "thermoml", "--output", "thermoml"], bank,
               status=2)
    if "exists" not in done.stderr or open(first, "rb").read() != before:
        fail("a document already there is not refused: " + done.stderr)
    run([inspect, "export", "ALL", "--format", "thermoml", "--output", "thermoml", "--force"],
        bank)
    done = run([inspect, "export", "VLE", "--format", "thermoml", "--output", "nowhere"], bank,
               status=2)
    if "no folder" not in done.stderr:
        fail("a missing folder is not refused: " + done.stderr)
    run([inspect, "export", "VLE", "--format", "thermoml", "--output", "thermoml", "--units",
         "si"], bank, status=2)
    profile = json.loads(run([inspect, "profile"], bank).stdout)
    del profile["kinds"]["HE"]["fields"]["pointValue"]
    with open(os.path.join(bank, "no-he.json"), "w", encoding="utf-8") as f:
        json.dump(profile, f)
    os.mkdir(os.path.join(bank, "empty"))
    done = run([inspect, "export", "HE", "--format", "thermoml", "--output", "empty",
                "--profile", "no-he.json"], bank, status=2)
    if ("HE data set 1 left out" not in done.stderr or "no meaning given" not in done.stderr
            or "every data set asked for is left out" not in done.stderr
            or os.listdir(os.path.join(bank, "empty"))):
        fail("HE without the meaning of its property is not refused whole: " + done.stderr)


def negative_control(xsd, out, documents, scratch):
    text = open(os.path.join(out, documents[0]), encoding="utf-8").read()
    cut = re.sub(r"\s*<ePresentation>[^<]*</ePresentation>", "", text, count=1)
    path = os.path.join(scratch, "without-ePresentation.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(cut)
    if cut == text or validates(xsd, path)[0]:
        fail("a document without its ePresentation validates: the validation is not live")


def main():
    morvex, inspect, demo, thermoml, scratch = sys.argv[1:6]
    generator = sys.argv[6] if len(sys.argv) > 6 else None
    xsd = os.path.join(thermoml, "ThermoML.xsd")
    if not os.path.exists(xsd):
        print(f"skipped: {xsd} is absent (the shared reference files are not here)")
        return 77
    if shutil.which("xmllint") is None:
        print("skipped: xmllint is not installed (apt-get install libxml2-utils)")
        return 77
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    bank = os.path.join(scratch, "demo")
    shutil.copytree(demo, bank)
    out, documents = check_bank(morvex, inspect, xsd, bank, "demo", True)
    negative_control(xsd, out, documents, scratch)
    check_refusals(inspect, bank, out, documents)
    if generator:
        generated = os.path.join(scratch, "generated")
        subprocess.run([generator, "--data-sets=60", "--act-lines=80", "--components=40",
                        "--entries=25", generated], check=True, capture_output=True)
        check_bank(morvex, inspect, xsd, generated, "generated", True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
