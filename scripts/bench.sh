#!/usr/bin/env bash
# Builds Karvolenta and runs every benchmark in bench/, each subject beside its anchor, and writes
# one table of them all (Markdown) to standard output and to the file given as the first argument
# (bench-results.md by default). The machine should be otherwise idle while it runs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=$(realpath -m "${1:-bench-results.md}")
# BENCH_NO_BUILD=1 measures what is already built.
[ "${BENCH_NO_BUILD:-0}" = 1 ] || "$here/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# The benches key their throw-away archives as a script would: no key is built into the program.
export KARVOLENTA_DB_PASSWORD=${KARVOLENTA_DB_PASSWORD:-frase-dels-bancs-no-la-de-cap-oficina}
filas=$(mktemp)
trap 'rm -f "$filas"' EXIT
fallos=0
for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  nombre=$(basename "$b")
  echo "== $nombre" >&2
  if ! KARVOLENTA_BENCH_TABLE="$filas" "$b" >&2; then
    echo "$nombre failed" >&2
    fallos=$((fallos + 1))
  fi
done
{
  echo "Benchmarks of $(git -C "$here" rev-parse --short HEAD) on $(uname -n), $(date -u +%Y-%m-%dT%H:%MZ)," \
       "$(nproc) cores; times in ms, wall clock, median (min-max) of the rounds."
  echo
  echo "| case | subject ms, median (min-max) | anchor ms, median (min-max) | ratio | worst round | goal |"
  echo "|---|---|---|---|---|---|"
  grep -v '^<!-- nota -->' "$filas" || true
  echo
  grep '^<!-- nota -->' "$filas" | sed 's/^<!-- nota --> /- /' || true
} | tee "$out"
exit $((fallos > 0))
