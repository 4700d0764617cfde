# shellcheck shell=bash disable=SC2154,SC2034
# Sourced by scripts/win-*.sh: fetching Debian source packages of the same
# archive as the machine's binary packages through a private apt
# configuration, so the machine's apt setup is left as it is.
# Needs: log (a function). Sets: jobs ($KOVA_JOBS or nproc), cross (the
# mingw-w64 target), and cache (use_cache).

jobs="${KOVA_JOBS:-$(nproc)}"
cross=x86_64-w64-mingw32

# use_cache DIR: DIR, made if need be, as the cache folder (absolute).
use_cache() {
  mkdir -p "$1"
  cache="$(cd "$1" && pwd)"
}

# The source package and version of a binary package's candidate.
source_of() {
  apt-cache show --no-all-versions "$1" | awk '
    /^Version:/ { v = $2 }
    /^Source:/ { s = $2; if ($3 ~ /^\(/) { sv = $3; gsub(/[()]/, "", sv) } }
    /^$/ { exit }
    END { if (s == "") s = "'"$1"'"; if (sv == "") sv = v; print s, sv }'
}

# cached_prefix PREFIX: prints PREFIX and ends the script when a former run
# left it complete.
cached_prefix() {
  if [ -f "$1/.complete" ]; then
    echo "$1"
    exit 0
  fi
}

# lock_cache NAME PREFIX: one build at a time per cache and lock name; a
# second caller waits and then finds it made.
lock_cache() {
  exec 9>"$cache/$1"
  flock 9
  cached_prefix "$2"
}

# private_apt DIR: an apt configuration in DIR whose sources are the deb-src
# twins of the machine's deb entries; sets apt_opts and runs the update.
private_apt() {
  apt_dir="$1"
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$apt_dir/sources.list"
  fi
  local f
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
}

# fetch_sources DIR PACKAGE=VERSION...: the source packages unpacked in DIR
# (made afresh), each in DIR/<name>_<version>/. Needs private_apt first.
fetch_sources() {
  local dir="$1" dsc
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && apt-get "${apt_opts[@]}" -qq source --download-only "$@")
  for dsc in "$dir"/*.dsc; do
    dpkg-source --no-check -x "$dsc" "$dir/$(basename "$dsc" .dsc)" >/dev/null
  done
}

# drop_sources DIR: the sources are not kept, only what was built from them.
drop_sources() {
  rm -rf "$1" "$apt_dir/cache"
}
