#!/usr/bin/env bash
# The Debian package built from the build tree, checked by lintian, installed into a fresh root
# of its own, started there as a user would start it, and removed without a trace.
#   paquete.sh BUILD_TREE
# Runs only with KARVOLENTA_PACKAGE_TESTS=1 (the build and install take a while); otherwise it
# reports itself skipped (77).
set -euo pipefail
[ "${KARVOLENTA_PACKAGE_TESTS:-}" = 1 ] || exit 77
# dpkg sets the installed files' owners: only root may.
if [ "$(id -u)" -ne 0 ]; then echo "skipped: dpkg installs only as root"; exit 77; fi
arbol=$(cd "$1" && pwd)
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT

(cd "$arbol" && cpack -G DEB -B "$trabajo/paquetes" >/dev/null)
deb=$(ls "$trabajo"/paquetes/karvolenta_*-1_*.deb)
echo "package: $(basename "$deb")"
# Errors fail; warnings are listed.
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb"

raiz=$trabajo/raiz
mkdir -p "$raiz/var/lib/dpkg/updates" "$raiz/var/lib/dpkg/info"
touch "$raiz/var/lib/dpkg/status"
# The libraries it depends on are this machine's, not the new root's: their check is forced,
# the files are not.
dpkg --root="$raiz" --force-depends --force-script-chrootless -i "$deb" >/dev/null
# The packaged program carries no key either.
"$(dirname "$0")/sinclave.sh" "$raiz/usr/bin/karvolenta"
version=$("$raiz/usr/bin/karvolenta" --version)
[ "$version" = "karvolenta $(dpkg-deb -f "$deb" Version | cut -d- -f1)" ] || {
  echo "--version said: $version"; exit 1; }

# A first start with a home of its own stops at the language chooser and waits for the user.
casa=$trabajo/casa
mkdir -p "$casa"
HOME=$casa XDG_CONFIG_HOME=$casa/.config XDG_DATA_HOME=$casa/.local/share \
  QT_QPA_PLATFORM=offscreen "$raiz/usr/bin/karvolenta" >"$trabajo/salida" 2>&1 &
programa=$!
sleep 4
if ! kill -0 "$programa" 2>/dev/null; then
  echo "the installed program ended at its first start:"; cat "$trabajo/salida"; exit 1
fi
# And, running, it leaves no core file.
limite=$(awk '/^Max core file size/ {print $5, $6}' "/proc/$programa/limits")
if [ "$limite" != "0 0" ]; then
  echo "the installed program's core file limit is $limite, not 0 0"; kill "$programa"; exit 1
fi
kill "$programa"
wait "$programa" 2>/dev/null || true

dpkg --root="$raiz" -r karvolenta >/dev/null
# Its folders go too when they were its own: nothing of it may stay.
if [ -d "$raiz/usr" ] && [ -n "$(find "$raiz/usr" -type f)" ]; then
  echo "left behind:"; find "$raiz/usr" -type f; exit 1
fi
echo "installed, started and removed"
