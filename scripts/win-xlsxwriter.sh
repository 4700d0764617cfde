#!/usr/bin/env bash
# scripts/win-xlsxwriter.sh [CACHE]: builds, for the Windows tree, a static
# libxlsxwriter for mingw-w64 from Debian's own source package, against
# Debian's mingw zlib (libz-mingw-w64-dev), and prints the folder that holds
# it (include/, lib/).
#
# The source is the `libxlsxwriter` source package of the same archive as
# the machine's binary packages, at the version apt would install
# (libxlsxwriter-dev's candidate). apt-get fetches it through a private
# configuration under CACHE (deb-src entries made from /etc/apt/sources.list*),
# so the machine's apt setup is left as it is. The result lives in
# CACHE/libxlsxwriter-<version>+zlib-<version>/ and is built only once: a
# later run with the same versions prints the folder at once. CACHE defaults
# to build/win-deps. Jobs: $KOVA_JOBS or nproc.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
log() { echo "win-xlsxwriter: $*" >&2; }
# shellcheck source=scripts/lib/debian-source.sh
. "$root/scripts/lib/debian-source.sh"
use_cache "${1:-$root/build/win-deps}"
read -r xlsx_src xlsx_ver < <(source_of libxlsxwriter-dev)
zlib_ver="$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || true)"
if [ -z "$xlsx_ver" ]; then
  log "apt knows no candidate of libxlsxwriter-dev (run apt-get update)"
  exit 1
fi
if [ -z "$zlib_ver" ] || [ ! -f /usr/$cross/lib/libz.a ]; then
  log "libz-mingw-w64-dev is not installed (scripts/install-deps.sh installs it)"
  exit 1
fi
prefix="$cache/$xlsx_src-$xlsx_ver+zlib-$zlib_ver"
cached_prefix "$prefix"
lock_cache .lock-xlsxwriter "$prefix"
start=$(date +%s)
log "building $xlsx_src $xlsx_ver for $cross against zlib $zlib_ver into $prefix"

private_apt "$cache/apt-xlsxwriter"

src="$cache/src-xlsxwriter"
rm -rf "$prefix"
mkdir -p "$prefix"
fetch_sources "$src" "$xlsx_src=$xlsx_ver"
tree="$(ls -d "$src/${xlsx_src}_"*/ | head -1)"

# The static library with its own minizip (mingw has no system one) and
# Debian's mingw zlib; no tests, examples or shared library.
(
  build="$tree/build-mingw"
  cmake -S "$tree" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DUSE_SYSTEM_MINIZIP=OFF -DUSE_STANDARD_TMPFILE=OFF \
    -DZLIB_INCLUDE_DIR=/usr/$cross/include -DZLIB_LIBRARY=/usr/$cross/lib/libz.a \
    >"$cache/xlsxwriter-configure.log" 2>&1
  cmake --build "$build" -j "$jobs" >"$cache/xlsxwriter-build.log" 2>&1
  cmake --install "$build" >"$cache/xlsxwriter-install.log" 2>&1
) || { log "libxlsxwriter failed: see $cache/xlsxwriter-*.log"; exit 1; }

drop_sources "$src"
printf '%s %s\nzlib %s\n' "$xlsx_src" "$xlsx_ver" "$zlib_ver" >"$prefix/.complete"
log "done after $(( $(date +%s) - start )) s"
echo "$prefix"
