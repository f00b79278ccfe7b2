#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Karvolenta needs.
# Idempotent: packages already present are left alone; the package lists are refreshed only
# when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6 libgl-dev
  libsqlcipher-dev sqlcipher libssl-dev
  libsane-dev libsane1 sane-utils
  qt6-translations-l10n
  fonts-liberation2 poppler-utils
  xvfb xdotool imagemagick openbox
)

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
