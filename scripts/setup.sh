#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Karvolenta needs.
# Idempotent: packages already present are left alone; the package lists are refreshed only
# when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6 libgl-dev
  libsqlcipher-dev sqlcipher libssl-dev
  libsane-dev libsane1 sane-utils sane-airscan
  qt6-translations-l10n
  fonts-liberation2 poppler-utils
  libpoppler-qt6-dev libpoppler-qt6-3 libtiff-dev qpdf libqpdf-dev libnss3-tools
  xvfb xdotool imagemagick openbox
  libpq-dev postgresql-15
  libtesseract-dev tesseract-ocr-cat tesseract-ocr-spa tesseract-ocr
  desktop-file-utils appstream lintian binutils
  qtkeychain-qt6-dev gnome-keyring dbus
  rsync
)

# libpoppler-qt6 renders the pages of an imported PDF and gives their text; TIFF pages are read
# by the toolkit's image plugins (qt6-image-formats-plugins, on libtiff). libtiff-dev and qpdf
# serve the tests alone: they write a multi-page TIFF and a PDF locked with a password.
# libqpdf-dev takes the pages of PDF originals over as they are into an exported PDF; the
# package's run-time library comes through the binary's own dependencies. libnss3-tools
# (certutil, pk12util) makes the throw-away certificate store the tests sign a PDF from, with
# poppler-utils' pdfsig, to see that an exported original still verifies.
# tesseract-ocr is the engine's own command, which the recognition bench measures ours against;
# rsync is what the backup bench measures a backup of unchanged files against.
# sane-airscan is SANE's backend for network scanners (eSCL/AirScan, WSD): the program lists
# them with the others, and a test scans through it from an eSCL scanner it simulates.
# desktop-file-utils and appstream validate the menu entry and the AppStream data the install
# lays out; lintian checks the Debian package (scripts/package.sh). binutils' strings looks
# through the built and the packaged program for the old shared key, which must be no text of it.
# qtkeychain-qt6-dev reaches the system's secret store, where each workstation keeps the keys
# of its archives; gnome-keyring and dbus (dbus-run-session) give the tests a real store of
# their own on a private session bus.
#
# postgresql-15 brings the server programs the tests start clusters of their own with (in a
# temporary folder, on a free port, as nobody when run as root), psql and openssl. A first
# install also makes Debian's cluster 15/main, which the tests never use: a failure to create
# it only warns, and the package's start cannot fail either (postgresql.service is /bin/true
# under systemd; in a container policy-rc.d or the missing runlevel skips it). It ends up
# running on port 5432 or simply down, and neither matters here.

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
