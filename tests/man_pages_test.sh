#!/usr/bin/env bash
# The man pages in man/: both render without a warning (groff -ww, and man
# --warnings -l as a reader's man shows them), and morvex-inspect(1) has a
# subsection for every command that `morvex-inspect --help` lists.
#
#   tests/man_pages_test.sh MORVEX_INSPECT MAN_DIR
set -euo pipefail
inspect=${1:?usage: tests/man_pages_test.sh MORVEX_INSPECT MAN_DIR}
man_dir=${2:?usage: tests/man_pages_test.sh MORVEX_INSPECT MAN_DIR}
failed=0
for page in "$man_dir"/morvex.1 "$man_dir"/morvex-inspect.1; do
  warnings=$(LC_ALL=C.UTF-8 groff -ww -man -z "$page" 2>&1 || true)
  [ -z "$warnings" ] || { echo "groff warns on $page: $warnings" >&2; failed=1; }
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || { echo "man warns on $page: $warnings" >&2; failed=1; }
done
# The commands: the lines of --help's "Subcommands:" part that start with
# two blanks and a name.
commands=$("$inspect" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "$inspect --help lists no commands" >&2; exit 1; }
for command in $commands; do
  if ! grep -q "^\.SS $command\b" "$man_dir/morvex-inspect.1"; then
    echo "morvex-inspect(1) has no .SS subsection for the command $command" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "both man pages render cleanly; morvex-inspect(1) covers:" $commands
exit "$failed"
