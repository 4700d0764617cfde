#!/usr/bin/env bash
# check-debs.sh BUILD_DIR: builds the two .debs of BUILD_DIR with cpack into a
# folder of its own and checks what a Linux user gets: the split (kova without
# GTK, kova-interface with the GUI), stripped programs, man pages that name
# every kova command, the copyright and changelog files, the bash completion,
# a service unit that systemd-analyze accepts, and lintian without an error
# or warning. Prints lintian's full output.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/kova-debs.XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "check-debs: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
cli=$(ls "$out"/kova_*.deb 2>/dev/null) || fail "no kova_*.deb"
gui=$(ls "$out"/kova-interface_*.deb 2>/dev/null) || fail "no kova-interface_*.deb"

has() {  # has DEB PATH...: every PATH is in DEB
  local deb=$1; shift
  local list; list=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for p in "$@"; do grep -qx "\./$p" <<<"$list" || fail "$(basename "$deb") lacks $p"; done
}
lacks() {  # lacks DEB PATTERN: no path of DEB matches PATTERN
  if dpkg-deb -c "$1" | awk '{print $6}' | grep -q -- "$2"; then fail "$(basename "$1") holds $2"; fi
}
has "$cli" usr/bin/kova usr/bin/kova-sim usr/share/man/man1/kova.1.gz usr/share/man/man1/kova-sim.1.gz \
  usr/share/doc/kova/copyright usr/share/doc/kova/changelog.gz usr/share/doc/kova/examples/publish.conf \
  usr/share/bash-completion/completions/kova usr/lib/systemd/system/kova-publish@.service
lacks "$cli" kova-interface
has "$gui" usr/bin/kova-interface usr/share/man/man1/kova-interface.1.gz usr/share/applications/kova-interface.desktop \
  usr/share/doc/kova-interface/copyright usr/share/doc/kova-interface/changelog.gz \
  usr/share/icons/hicolor/128x128/apps/kova-interface.png
lacks "$gui" 'usr/bin/kova$'

# kova pulls in no GTK, not even through what it depends on.
deps=$(dpkg-deb -f "$cli" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g' | grep .)
grep -qi gtk <<<"$deps" && fail "kova depends on GTK: $deps"
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $deps 2>/dev/null | grep -v '^ ' | sort -u)
grep -qi 'libgtk' <<<"$closure" && fail "kova's dependencies pull in GTK: $(grep -i libgtk <<<"$closure" | head -3)"
dpkg-deb -f "$gui" Depends | grep -q 'libgtk-3-0' || fail "kova-interface does not depend on libgtk-3-0"

x="$out/x"
mkdir -p "$x"
dpkg-deb -x "$cli" "$x"
dpkg-deb -x "$gui" "$x"
for prog in kova kova-sim kova-interface; do
  file -b "$x/usr/bin/$prog" | grep -q ', stripped' || fail "$prog is not stripped: $(file -b "$x/usr/bin/$prog")"
done

# The manual page names every command kova lists.
commands=$("$x/usr/bin/kova" --help | sed -n '/^Subcommands:/,/^$/{s/^  \([a-z][a-z-]*\) .*/\1/p}')
[ -n "$commands" ] || fail "kova --help lists no commands"
page=$(zcat "$x/usr/share/man/man1/kova.1.gz")
for c in $commands; do grep -q "^\.SS $(sed 's/-/\\\\-/g' <<<"$c")\$" <<<"$page" || fail "kova(1) has no section for $c"; done

# The completion offers kova's commands and a command's options.
complete_words() {  # complete_words WORD...: what completing the last word offers
  PATH="$x/usr/bin:$PATH" bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1));
    _kova; echo "${COMPREPLY[*]}"' _ "$x/usr/share/bash-completion/completions/kova" "$@"
}
[ "$(complete_words kova mo)" = "monitor mode" ] || fail "completing 'kova mo' gives '$(complete_words kova mo)'"
grep -qw -- --reconnect <<<"$(complete_words kova monitor --re)" ||
  fail "completing 'kova monitor --re' gives '$(complete_words kova monitor --re)'"

# kova-interface answers --help and --version without a display and writes nothing.
home="$out/home"
mkdir -p "$home"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  "$x/usr/bin/kova-interface" --help >"$out/help.txt" || fail "kova-interface --help failed"
grep -q '^Usage: kova-interface' "$out/help.txt" || fail "kova-interface --help: $(head -1 "$out/help.txt")"
v=$(env -u DISPLAY "$x/usr/bin/kova-interface" --version) || fail "kova-interface --version failed"
[[ $v =~ ^kova-interface\ [0-9]+\.[0-9]+ ]] || fail "kova-interface --version: $v"
[ -z "$(ls -A "$home")" ] || fail "kova-interface --help wrote $(ls -A "$home")"

# The unit as shipped, with kova at the place it was unpacked to.
sed "s|/usr/bin/kova|$x/usr/bin/kova|" "$x/usr/lib/systemd/system/kova-publish@.service" \
  >"$out/kova-publish@box7.service"
MANPATH="$x/usr/share/man" systemd-analyze verify "$out/kova-publish@box7.service" ||
  fail "systemd-analyze verify refused kova-publish@.service"

echo "lintian $(lintian --version | awk '{print $2}'):"
lintian --pedantic --info "$cli" "$gui" 2>&1 | tee "$out/lintian.txt" || true
if grep -E '^[EW]: ' "$out/lintian.txt" >/dev/null; then fail "lintian reports errors or warnings"; fi
echo "check-debs: $(basename "$cli") ($(stat -c %s "$cli") bytes), $(basename "$gui") ($(stat -c %s "$gui") bytes): good"
