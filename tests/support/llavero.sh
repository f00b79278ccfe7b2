#!/bin/sh
# Runs a test program against a real secret store of its own: a private session bus with a GNOME
# keyring daemon on it, unlocked, in a home of its own, so that no keyring of the user's is
# read or written. No display reaches the daemon: a prompt of the store (a locked keyring) fails
# at once instead of waiting for someone at a screen.
# Ends with 77, which the tests' registration reads as skipped, when the store is not installed.
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  echo "gnome-keyring-daemon or dbus-run-session is not installed: skipped"
  exit 77
fi
casa=$(mktemp -d) || exit 1
trap 'rm -rf "$casa"' EXIT
mkdir -p "$casa/share" "$casa/cache" "$casa/run"
chmod 700 "$casa/run"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$casa" XDG_DATA_HOME="$casa/share" \
  XDG_CACHE_HOME="$casa/cache" XDG_RUNTIME_DIR="$casa/run" \
  dbus-run-session -- sh -c 'printf "%s" prueba | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
