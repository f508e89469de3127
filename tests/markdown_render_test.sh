#!/usr/bin/env bash
# The Markdown pages render as they are written: each page goes through a
# CommonMark renderer (cmark), and every heading written at the start of a
# line outside a code fence must come out as a heading on that line, and no
# fence may be left open. A closing fence with text after it (which does not
# close the fence) or a fence never closed turns the prose after it into
# code and the code into prose: the headings there are lost, and so found.
#
#   tests/markdown_render_test.sh PAGE.md...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: tests/markdown_render_test.sh PAGE.md..." >&2; exit 2; }
command -v cmark >/dev/null || { echo "cmark is not installed (apt-get install cmark)" >&2; exit 1; }
failed=0
for page in "$@"; do
  # As written: a line that begins with a fence (``` or ~~~ after at most
  # three blanks) opens one, the next such line closes it.
  written=$(awk '
    /^ ? ? ?(```|~~~)/ { fence = !fence; opened = NR; next }
    !fence && /^#+ / { print NR }
    END { if (fence) print "open " opened }' "$page")
  if printf '%s\n' "$written" | grep -q '^open '; then
    line=$(printf '%s\n' "$written" | sed -n 's/^open //p')
    echo "$page:$line: this code fence is never closed" >&2
    failed=1
    continue
  fi
  # As rendered: the lines of the headings that begin in column 1.
  rendered=$(cmark --to xml --sourcepos "$page" |
             sed -n 's/^ *<heading sourcepos="\([0-9]*\):1-.*/\1/p')
  lost=$(comm -23 <(printf '%s\n' "$written" | sort) <(printf '%s\n' "$rendered" | sort) |
         sort -n)
  for line in $lost; do
    echo "$page:$line: this heading does not render as one (a code fence left open above it?): $(sed -n "${line}p" "$page")" >&2
    failed=1
  done
done
[ "$failed" = 0 ] && echo "every page renders with all its headings:" "$@"
exit "$failed"
