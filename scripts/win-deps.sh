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
cache="${1:-$root/build/win-deps}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
jobs="${KOVA_JOBS:-$(nproc)}"
cross=x86_64-w64-mingw32

log() { echo "win-deps: $*" >&2; }

# The source package and version of a binary package's candidate.
source_of() {
  apt-cache show --no-all-versions "$1" | awk '
    /^Version:/ { v = $2 }
    /^Source:/ { s = $2; if ($3 ~ /^\(/) { sv = $3; gsub(/[()]/, "", sv) } }
    /^$/ { exit }
    END { if (s == "") s = "'"$1"'"; if (sv == "") sv = v; print s, sv }'
}
read -r mosq_src mosq_ver < <(source_of libmosquitto-dev)
read -r ssl_src ssl_ver < <(source_of libssl-dev)
if [ -z "$mosq_ver" ] || [ -z "$ssl_ver" ]; then
  log "apt knows no candidate of libmosquitto-dev or libssl-dev (run apt-get update)"
  exit 1
fi
prefix="$cache/$mosq_src-$mosq_ver+$ssl_src-$ssl_ver"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# One build at a time per cache; a second caller waits and then finds it made.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
start=$(date +%s)
log "building $mosq_src $mosq_ver and $ssl_src $ssl_ver for $cross into $prefix"

# A private apt configuration whose sources are the deb-src twins of the
# machine's deb entries.
apt_dir="$cache/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$apt_dir/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt_dir/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # deb822 stanzas: keep those whose Types name deb, as deb-src.
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       { if ($0 ~ /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|\n|$)/ && $0 !~ /(^|\n)Enabled:[[:space:]]*no/) {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print } }' \
    "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
apt_opts=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
  -o "Debug::NoLocking=1"
)
apt-get "${apt_opts[@]}" -qq update

src="$cache/src"
rm -rf "$src" "$prefix"
mkdir -p "$src" "$prefix"
(cd "$src" && apt-get "${apt_opts[@]}" -qq source --download-only "$mosq_src=$mosq_ver" "$ssl_src=$ssl_ver")
for dsc in "$src"/*.dsc; do
  dpkg-source --no-check -x "$dsc" "$src/$(basename "$dsc" .dsc)" >/dev/null
done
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

# The sources are not kept: only what was built from them.
rm -rf "$src" "$apt_dir/cache"
printf '%s %s\n%s %s\n' "$mosq_src" "$mosq_ver" "$ssl_src" "$ssl_ver" >"$prefix/.complete"
log "done after $(( $(date +%s) - start )) s"
echo "$prefix"
