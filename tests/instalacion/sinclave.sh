#!/usr/bin/env bash
# No usable key is left in the program: the passphrase every copy of the program once had built
# in opens only the archives made with it, and is no text of the binary, in single-byte or in
# UTF-16 form (a Qt string literal).
#   sinclave.sh PROGRAM...
set -euo pipefail
command -v strings >/dev/null || { echo "skipped: strings (binutils) is missing"; exit 77; }
# The old shared key, as the program's own text would carry it.
comun=583916
for programa in "$@"; do
  [ -f "$programa" ] || { echo "no such program: $programa"; exit 1; }
  for codificacion in s l b; do
    if strings -a -e "$codificacion" "$programa" | grep -q "$comun"; then
      echo "$programa carries the old shared key as text (strings -e $codificacion)"
      exit 1
    fi
  done
done
echo "no built-in key in: $*"
