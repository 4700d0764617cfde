#!/usr/bin/env bash
# scripts/win-deps.sh [CACHE]: builds, for the Windows tree, static OpenSSL
# and libmosquitto (with TLS) for mingw-w64 from Debian's own source packages
# and prints the folder that holds them (include/, lib/).
#
# The sources are the `openssl` and `mosquitto` source packages of the same
# archive as the machine's binary packages, at the versions apt would install
# (libssl-dev's and libmosquitto-dev's candidates). apt-get fetches them
# through a private configuration under CACHE (deb-src entries made from
# /etc/apt/sources.list*), so the machine's apt setup is left as it is.
# The result lives in CACHE/<mosquitto version>+<openssl version>/ and is
# built only once: a later run with the same versions prints the folder at
# once. CACHE defaults to build/win-deps. Jobs: $KOVA_JOBS or nproc.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
log() { echo "win-deps: $*" >&2; }
# shellcheck source=scripts/lib/debian-source.sh
. "$root/scripts/lib/debian-source.sh"
use_cache "${1:-$root/build/win-deps}"
read -r mosq_src mosq_ver < <(source_of libmosquitto-dev)
read -r ssl_src ssl_ver < <(source_of libssl-dev)
if [ -z "$mosq_ver" ] || [ -z "$ssl_ver" ]; then
  log "apt knows no candidate of libmosquitto-dev or libssl-dev (run apt-get update)"
  exit 1
fi
prefix="$cache/$mosq_src-$mosq_ver+$ssl_src-$ssl_ver"
cached_prefix "$prefix"
lock_cache .lock "$prefix"
start=$(date +%s)
log "building $mosq_src $mosq_ver and $ssl_src $ssl_ver for $cross into $prefix"

private_apt "$cache/apt"

src="$cache/src"
rm -rf "$prefix"
mkdir -p "$prefix"
fetch_sources "$src" "$mosq_src=$mosq_ver" "$ssl_src=$ssl_ver"
ssl_tree="$(ls -d "$src/${ssl_src}_"*/ | head -1)"
mosq_tree="$(ls -d "$src/${mosq_src}_"*/ | head -1)"

# OpenSSL: static libraries and headers only.
(
  cd "$ssl_tree"
  ./Configure mingw64 --cross-compile-prefix=$cross- no-shared no-tests \
    --prefix="$prefix" --libdir=lib --openssldir="$prefix/ssl" >"$cache/openssl-configure.log" 2>&1
  make -j"$jobs" build_libs >"$cache/openssl-build.log" 2>&1
  make install_dev >"$cache/openssl-install.log" 2>&1
) || { log "OpenSSL failed: see $cache/openssl-*.log"; exit 1; }
log "OpenSSL done after $(( $(date +%s) - start )) s"

# libmosquitto: the static client library with TLS, no threads of its own
# (kova drives it from its own loop), no broker, clients or plugins.
(
  build="$mosq_tree/build-mingw"
  cmake -S "$mosq_tree" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$cross" \
    -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_INCLUDE_DIR="$prefix/include" \
    -DLIB_EAY="$prefix/lib/libcrypto.a" -DSSL_EAY="$prefix/lib/libssl.a" \
    -DOPENSSL_CRYPTO_LIBRARY="$prefix/lib/libcrypto.a" -DOPENSSL_SSL_LIBRARY="$prefix/lib/libssl.a" \
    -DWITH_TLS=ON -DWITH_TLS_PSK=ON -DWITH_THREADING=OFF -DWITH_STATIC_LIBRARIES=ON \
    -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DWITH_LIB_CPP=OFF \
    -DWITH_CJSON=OFF -DWITH_SRV=OFF -DDOCUMENTATION=OFF >"$cache/mosquitto-configure.log" 2>&1
  cmake --build "$build" -j "$jobs" --target libmosquitto_static >"$cache/mosquitto-build.log" 2>&1
  cp "$(find "$build" -name 'libmosquitto_static.a' | head -1)" "$prefix/lib/libmosquitto_static.a"
  cp "$mosq_tree/include/mosquitto.h" "$mosq_tree/include/mqtt_protocol.h" "$prefix/include/"
) || { log "libmosquitto failed: see $cache/mosquitto-*.log"; exit 1; }

drop_sources "$src"
printf '%s %s\n%s %s\n' "$mosq_src" "$mosq_ver" "$ssl_src" "$ssl_ver" >"$prefix/.complete"
log "done after $(( $(date +%s) - start )) s"
echo "$prefix"
