#!/usr/bin/env bash
# Builds the Debian package build/paquetes/karvolenta_<version>-1_<arch>.deb on a Debian 12
# machine (setting it up and building first), and prints its path.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
mkdir -p "$build/paquetes"
(cd "$build" && cpack -G DEB -B "$build/paquetes" >/dev/null)
ls "$build"/paquetes/karvolenta_*.deb
