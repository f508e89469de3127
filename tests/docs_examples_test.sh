#!/usr/bin/env bash
# The examples of docs/exports.md, built with the real program.
#
#   tests/docs_examples_test.sh MORVEX MORVEX_INSPECT DOC NAME_FILE
#
# Every block of DOC that opens with "```text export=FILE" is written to FILE
# in a scratch folder ("export=reference" to the reference export of every
# bank), beside the name file NAME_FILE (the demo's, which names them). The
# program then builds ALL in create mode; it must end with status 0 and give
# on standard error exactly the block that opens with "```text warnings"
# (nothing where DOC has none), and `morvex-inspect check` must print
# exactly the block that opens with "```text check".
set -euo pipefail
morvex=${1:?usage: tests/docs_examples_test.sh MORVEX MORVEX_INSPECT DOC NAME_FILE}
inspect=${2:?}
doc=${3:?}
names=${4:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v dir="$work" '
  /^```text export=/ { file = substr($2, length("export=") + 1); out = dir "/" file; printf "" > out; next }
  /^```text check$/ { out = dir "/expected-check"; printf "" > out; next }
  /^```text warnings$/ { out = dir "/expected-warnings"; printf "" > out; next }
  /^```/ { out = ""; next }
  out != "" { print > out }
' "$doc"
for bank in vle lle he act gle cpe; do cp "$work/reference" "$work/${bank}ref.txt"; done
rm "$work/reference"
cp "$names" "$work/MORVEX.NAM"
for file in stoff.txt journal.txt vle.txt lle.txt he.txt act.txt gle.txt cpe.txt expected-check; do
  [ -f "$work/$file" ] || { echo "$doc has no block for $file" >&2; exit 1; }
done

cd "$work"
[ -f expected-warnings ] || : >expected-warnings
status=0
printf 'ALL\n1\nN\n' | "$morvex" >stdout 2>stderr || status=$?
if [ "$status" != 0 ] || ! cmp -s stderr expected-warnings; then
  echo "morvex ended with status $status on the examples of $doc, saying:" >&2
  cat stderr >&2
  echo "where the page says:" >&2
  cat expected-warnings >&2
  exit 1
fi
status=0
"$inspect" check >check 2>&1 || status=$?
if [ "$status" != 0 ] || ! cmp -s check expected-check; then
  echo "morvex-inspect check (status $status) on the examples of $doc says:" >&2
  cat check >&2
  echo "where the page says:" >&2
  cat expected-check >&2
  exit 1
fi
echo "the examples of $doc build and check as the page says"
