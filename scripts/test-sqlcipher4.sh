#!/usr/bin/env bash
# The archive's files under SQLCipher 4, the library Debian 13 (trixie) ships, as well as under
# the system's SQLCipher 3: an office's workstations are of several ages, and each must open what
# the others write.
#
# Builds SQLCipher from trixie's source package into a prefix under the build folder (the
# source comes through apt-get with a list of its own; nothing of trixie is installed), builds
# the program's storage layers and tests/data/tst_versionescifrado.cpp against it in a build
# tree of its own, and runs the two builds in turn: each opens the archive kept in
# tests/support/archivos and makes an archive of its own; then each opens the other's archive,
# writes a document into it and reads it back, and the default build (SQLCipher 3) opens its own
# archive again after the SQLCipher 4 build wrote it.
# The library is kept under BUILD/sqlcipher4/prefijo: a second run builds and downloads nothing
# (--refresh fetches trixie's source again).
#
#   scripts/test-sqlcipher4.sh [--build-dir DIR] [--system-test PATH] [--refresh]
#
# --build-dir: the default build (build/, or BUILD_DIR). --system-test: that build's
# tst_versionescifrado, already built (as CTest gives it); without it the script sets up the
# machine (scripts/setup.sh) and builds that program there.
# Exit status: 0 when every run passed; 77 when the library is not built yet and Debian's
# archive cannot be reached (nothing was tested); anything else is a failure.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
sistema=""
refrescar=0
while (($#)); do
  case $1 in
    --build-dir) build=$2; shift 2 ;;
    --system-test) sistema=$2; shift 2 ;;
    --refresh) refrescar=1; shift ;;
    *) echo "test-sqlcipher4: unknown argument $1" >&2; exit 2 ;;
  esac
done
build=$(mkdir -p "$build" && cd "$build" && pwd)
raiz=$build/sqlcipher4
prefijo=$raiz/prefijo
jobs=${KARVOLENTA_JOBS:-2}
inicio=$SECONDS
fase() { echo "== [$((SECONDS - inicio)) s] $*"; }
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Installs the Debian packages named that are missing.
instalar() {
  local falta=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || falta+=("$p")
  done
  if ((${#falta[@]})); then
    echo "Installing: ${falta[*]}"
    # Another install may hold the system's package lock for a while (under CTest, as a test
    # among others): wait for it rather than fail.
    $SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
      --no-install-recommends "${falta[@]}"
  fi
}

# --- The library ---------------------------------------------------------------------------
if [ "$refrescar" = 1 ]; then rm -rf "$prefijo"; fi
if [ -f "$prefijo/VERSION-DEBIAN" ]; then
  fase "SQLCipher $(cat "$prefijo/VERSION-DEBIAN") already built in $prefijo"
else
  fase "fetching SQLCipher's source from Debian 13 (trixie)"
  apt_dir=$raiz/apt
  rm -rf "$apt_dir" "$raiz/fuente"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$raiz/fuente"
  echo 'deb-src http://deb.debian.org/debian trixie main' >"$apt_dir/sources.list"
  apt_opciones=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
                -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  # Run as root, apt would hand the download to its own user, who may not write here.
  if [ "$(id -u)" -eq 0 ]; then apt_opciones+=(-o APT::Sandbox::User=root); fi
  # A list that cannot be fetched is an error here, not the warning apt makes of it.
  if ! apt-get "${apt_opciones[@]}" -qq --error-on=any update; then
    if ! timeout 15 bash -c 'exec 3<>/dev/tcp/deb.debian.org/80' 2>/dev/null; then
      echo "SKIPPED: deb.debian.org cannot be reached, and SQLCipher 4 is not built yet in" \
           "$prefijo: the archive's files were not tried under SQLCipher 4." >&2
      exit 77
    fi
    echo "test-sqlcipher4: Debian's archive answers, but its trixie source list could not be read" >&2
    exit 1
  fi
  # What building the library takes: dpkg-dev unpacks the source package, tcl makes the
  # library's single source file, and libssl-dev is its cipher.
  instalar build-essential dpkg-dev xz-utils tcl libssl-dev
  (cd "$raiz/fuente" && apt-get "${apt_opciones[@]}" -qq --only-source source sqlcipher >/dev/null)
  fuente=$(find "$raiz/fuente" -mindepth 1 -maxdepth 1 -type d -name 'sqlcipher-*' | head -n1)
  version_debian=$(dpkg-parsechangelog -l "$fuente/debian/changelog" -S Version)
  fase "building SQLCipher $version_debian"
  # Debian's own choices (debian/rules), those the program relies on among them: the cipher
  # (SQLITE_HAS_CODEC), temporary tables in memory (--enable-tempstore), FTS4 for the text
  # index and the columns' metadata.
  cflags="-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA \
-DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY \
-DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_MAX_SCHEMA_RETRY=25 \
-DSQLITE_HAS_CODEC -DHAVE_USLEEP=1"
  rm -rf "$raiz/obra" "$prefijo.nuevo"
  mkdir -p "$raiz/obra"
  (
    cd "$raiz/obra"
    "$fuente/configure" --prefix="$prefijo" --enable-threadsafe --enable-load-extension \
      --enable-tempstore --enable-fts4 --enable-fts5 --enable-json --disable-tcl \
      --disable-static --disable-readline CFLAGS="$cflags" LDFLAGS="-lcrypto" >configure.log 2>&1 ||
      { tail -n 30 configure.log >&2; exit 1; }
    make -j"$jobs" >make.log 2>&1 || { tail -n 30 make.log >&2; exit 1; }
    make install DESTDIR="$raiz/instalado" >install.log 2>&1 || { tail -n 30 install.log >&2; exit 1; }
  )
  # Laid in place whole, or not at all: a cut run leaves no half library to be taken as built.
  mv "$raiz/instalado$prefijo" "$prefijo.nuevo"
  echo "$version_debian" >"$prefijo.nuevo/VERSION-DEBIAN"
  rm -rf "$raiz/instalado" "$prefijo"
  mv "$prefijo.nuevo" "$prefijo"
fi

# --- The program, twice ----------------------------------------------------------------------
if [ -z "$sistema" ]; then
  fase "setting up the machine and building the default build's side"
  "$here/scripts/setup.sh"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" -j"$jobs" --target tst_versionescifrado
  sistema=$build/tests/tst_versionescifrado
fi

arbol=$raiz/arbol
fase "building the storage layers against SQLCipher 4 in $arbol"
if [ ! -f "$arbol/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$arbol" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKARVOLENTA_SQLCIPHER_PREFIX="$prefijo" -DKARVOLENTA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$arbol" -j"$jobs" --target tst_versionescifrado
nuevo=$arbol/tests/tst_versionescifrado

# The build must run on the library it was built against, and on that alone.
enlazadas=$(ldd "$nuevo" | grep -i sqlcipher || true)
if ! grep -q "$prefijo/lib/libsqlcipher" <<<"$enlazadas" || [ "$(wc -l <<<"$enlazadas")" -ne 1 ]; then
  echo "test-sqlcipher4: $nuevo is not linked to $prefijo alone:" >&2
  echo "$enlazadas" >&2
  exit 1
fi

archivos=$raiz/archivos
rm -rf "$archivos"
mkdir -p "$archivos"
export QT_QPA_PLATFORM=offscreen
shell3=$(command -v sqlcipher || true)

# Each archive is opened by a process of its own, as by a workstation of the office.
ajeno() {
  env KARVOLENTA_CIFRADO_VERSION="$1" KARVOLENTA_ARCHIVO_AJENO="$2" "$3" laBibliotecaEsperada \
    abreElArchivoDeLaOtraBiblioteca
}
fase "1. SQLCipher 3 opens the kept archive and makes an archive"
env KARVOLENTA_CIFRADO_VERSION=3 KARVOLENTA_ARCHIVO_NUEVO="$archivos/sqlcipher3" \
  KARVOLENTA_SHELL_CIFRADO="$shell3" "$sistema"
fase "2. SQLCipher 4 opens the kept archive and makes an archive"
env KARVOLENTA_CIFRADO_VERSION=4 KARVOLENTA_ARCHIVO_NUEVO="$archivos/sqlcipher4" \
  KARVOLENTA_SHELL_CIFRADO="$prefijo/bin/sqlcipher" "$nuevo"
fase "3. SQLCipher 4 opens and writes the archive of SQLCipher 3"
ajeno 4 "$archivos/sqlcipher3" "$nuevo"
fase "4. SQLCipher 3 opens and writes the archive of SQLCipher 4"
ajeno 3 "$archivos/sqlcipher4" "$sistema"
fase "5. SQLCipher 3 opens its archive again, after SQLCipher 4 wrote it"
ajeno 3 "$archivos/sqlcipher3" "$sistema"
fase "passed"
