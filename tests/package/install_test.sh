#!/usr/bin/env bash
# The package test: `make test-package` runs it after `make package`.
#
#   tests/package/install_test.sh RELEASE_BUILD WINDOWS_BUILD
#
# It runs lintian on the Debian package (an error fails the test; warnings are
# shown), unpacks the package into a scratch root (dpkg -x) and runs the
# installed programs from there: both say the package's version, both man
# pages render without a warning, and the installed morvex builds the whole
# data bank from the installed demo data, which morvex-inspect then checks.
# The Windows zip must hold both programs, the README, docs/exports.md and the
# demo folder; where wine and the prefix of `make test-windows` are there, its
# morvex.exe builds the demo too.
set -euo pipefail
release=${1:?usage: tests/package/install_test.sh RELEASE_BUILD WINDOWS_BUILD}
windows=${2:?usage: tests/package/install_test.sh RELEASE_BUILD WINDOWS_BUILD}

fail() { echo "install test: $*" >&2; exit 1; }
one_file() {
  local found=("$@")
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "expected one package, found: ${found[*]}"
  echo "${found[0]}"
}
deb=$(one_file "$release"/morvex_*.deb)
zip=$(one_file "$windows"/morvex-*-windows-x86_64.zip)
version=$(dpkg-deb -f "$deb" Version)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== lintian $deb"
lintian_out=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -n "$lintian_out" ] && echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi

echo "== dpkg -x $deb"
root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
doc=$root/usr/share/doc/morvex
for file in "$bin/morvex" "$bin/morvex-inspect" "$doc/README.md" "$doc/docs/exports.md" "$doc/docs/design.md" \
            "$doc/copyright" "$doc/changelog.gz" "$doc/examples/demo/MORVEX.NAM"; do
  [ -f "$file" ] || fail "the package does not install ${file#"$root"}"
done

echo "== --version"
for program in morvex morvex-inspect; do
  line=$("$bin/$program" --version)
  echo "$line"
  [[ $line =~ ^$program\ $version(\ \(commit\ [0-9a-f]+(-modified)?\))?$ ]] ||
    fail "$program --version says '$line', the package is version $version"
done

echo "== man pages"
for page in morvex morvex-inspect; do
  source=$root/usr/share/man/man1/$page.1.gz
  [ -f "$source" ] || fail "no man page $page(1)"
  warnings=$(zcat "$source" | LC_ALL=C.UTF-8 groff -ww -man -z 2>&1 || true)
  [ -z "$warnings" ] || fail "groff warns on $page(1): $warnings"
  rendered=$scratch/$page.txt
  warnings=$(MANWIDTH=80 man --warnings -l "$source" 2>&1 >"$rendered" || true)
  [ -z "$warnings" ] || fail "man warns on $page(1): $warnings"
  upper=$(tr '[:lower:]' '[:upper:]' <<<"$page")
  grep -q "^$upper(1)" "$rendered" || fail "man -l $page.1.gz shows no $upper(1) page"
  grep -q '^EXIT STATUS' "$rendered" || fail "$page(1) has no EXIT STATUS section"
done

# What the demo data hold, as examples/demo/README.md counts them.
expected_check='COMPONENT: last component number 13
JOURNAL:   10 entries
VLE:       3 data sets; reference file: 5 entries
LLE:       3 data sets; reference file: 3 entries
HE:        1 data set; reference file: 3 entries
ACT:       16 lines in 9 sets; reference file: 3 entries
GLE:       4 data sets; reference file: 3 entries
CPE:       2 data sets; reference file: 3 entries
0 violations, 0 warnings'

echo "== the installed programs on the installed demo"
cp -r "$doc/examples/demo" "$scratch/demo"
(cd "$scratch/demo" && printf 'ALL\n1\nN\n' | "$bin/morvex" >stdout 2>stderr) ||
  fail "morvex ended with status $? on the demo: $(cat "$scratch/demo/stderr")"
[ -s "$scratch/demo/stderr" ] && fail "morvex reported on the demo: $(cat "$scratch/demo/stderr")"
got=$(cd "$scratch/demo" && "$bin/morvex-inspect" check) ||
  fail "morvex-inspect check ended with status $?: $got"
[ "$got" = "$expected_check" ] || fail "morvex-inspect check on the demo says:
$got"
echo "$got"

echo "== $zip"
unzip -q "$zip" -d "$scratch/zip"
top=$scratch/zip/$(basename "$zip" .zip)
for file in morvex.exe morvex-inspect.exe README.md docs/exports.md docs/design.md demo/MORVEX.NAM demo/vle.txt; do
  [ -f "$top/$file" ] || fail "the zip holds no $(basename "$zip" .zip)/$file"
done
wine=/usr/lib/wine/wine64
prefix=$windows/wineprefix
if [ -x "$wine" ] && [ -f "$prefix.ready" ]; then
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  WINEPREFIX=$(cd "$prefix" && pwd)
  line=$("$wine" "$top/morvex.exe" --version </dev/null | tr -d '\r')
  echo "$line (under wine)"
  [[ $line =~ ^morvex\ $version ]] || fail "the zip's morvex.exe --version says '$line'"
  (cd "$top/demo" && printf 'ALL\n1\nN\n' | "$wine" ../morvex.exe >stdout 2>stderr) ||
    fail "the zip's morvex.exe ended with status $? on the demo"
  got=$(cd "$top/demo" && "$wine" ../morvex-inspect.exe check </dev/null | tr -d '\r') ||
    fail "the zip's morvex-inspect.exe check ended with status $?"
  [ "$got" = "$expected_check" ] || fail "the zip's morvex-inspect.exe check says:
$got"
  echo "the zip's programs built and checked the demo under wine"
else
  echo "note: no wine prefix at $prefix (make test-windows starts one): the zip's programs are not run"
fi
echo "install test: passed"
