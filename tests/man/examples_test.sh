#!/usr/bin/env bash
# Runs the commands of each manual page's EXAMPLES as written (the lines after "$ " in its .nf
# blocks) and compares what they print with the page's lines under them. Each page runs in a
# scratch folder of its own, the built programs first on PATH, with examples/ and tests/ of the
# source tree beside it; /tmp/ in the commands is a scratch folder too, so that a page's
# /tmp/shop is new as on a clean machine and no run meets another's.
# Usage: examples_test.sh SOURCE-DIR PROGRAM-FOLDER...
set -euo pipefail
source=$1
shift
path=$(IFS=:; echo "$*"):$PATH
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A page's EXAMPLES lines inside .nf ... .fi, roff escapes undone.
example_lines() {
  sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$1" |
    sed -n '/^\.nf$/,/^\.fi$/{/^\.\(nf\|fi\)$/!p}' |
    sed -e 's/\\f[IBRP]//g' -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\(rs/\\/g' -e 's/\\e/\\/g'
}

failed=0
for page in "$source"/doc/man/*.1.in; do
  name=$(basename "$page" .1.in)
  run=$scratch/$name
  mkdir -p "$run/cwd" "$run/home" "$run/tmp"
  ln -s "$source/examples" "$source/tests" "$run/cwd/"
  lines=$(example_lines "$page")
  commands=$(sed -n 's/^\$ //p' <<<"$lines")
  expected=$(grep -v '^\$ ' <<<"$lines" || true)
  if [ -z "$commands" ]; then
    echo "$name: no command in its EXAMPLES"
    failed=1
    continue
  fi
  # The undo list's name holds the time of the run.
  actual=$(cd "$run/cwd" && HOME=$run/home PATH=$path bash -c "${commands//\/tmp\//$run/tmp/}" 2>&1 |
    sed -e "s|$run/tmp/|/tmp/|g" -e 's/-undo-[0-9]\{8\}-[0-9]\{6\}\(-[0-9]*\)\?\.txt/-undo-YYYYMMDD-HHMMSS.txt/g' || true)
  if [ "$actual" != "$expected" ]; then
    echo "$name: its EXAMPLES print otherwise than the page shows (- page, + run):"
    diff <(echo "$expected") <(echo "$actual") || true
    failed=1
  else
    echo "$name: $(wc -l <<<"$commands") commands as the page shows"
  fi
done
exit "$failed"
