#!/usr/bin/env bash
# wine-session.sh start|stop: one persistent wine server for a whole test run,
# so each Windows test starts in a fraction of a second and ctest is never
# held by wine services that inherited its pipes.
set -euo pipefail
export WINEPREFIX="${KOVA_WINEPREFIX:-${TMPDIR:-/tmp}/kova-wine-$(id -u)}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64
here="$(cd "$(dirname "$0")" && pwd)"
# COM3 to COM12 of the prefix are mapped once to stable symbolic links in this
# folder; a test points the link of its port at its own pseudo-terminal.
export KOVA_WINE_LINKS="${KOVA_WINE_LINKS:-$WINEPREFIX.links}"
case "${1:-}" in
  start)
    "$here/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1 || true
    mkdir -p "$KOVA_WINE_LINKS"
    for n in $(seq 3 12); do
      "$here/wine-run.sh" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ \
        /d "$KOVA_WINE_LINKS/COM$n" /f </dev/null >/dev/null 2>&1
    done
    # Wine has neither "Consolas" nor a Hangul font: the dialog fonts map to
    # fonts-nanum-coding, which covers Hangul and the degree-Celsius sign.
    for face in "Consolas=NanumGothicCoding" "MS Shell Dlg=NanumGothic" \
                "MS Shell Dlg 2=NanumGothic"; do
      "$here/wine-run.sh" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "${face%%=*}" /t REG_SZ /d "${face#*=}" /f </dev/null >/dev/null 2>&1
    done
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    ( setsid wineserver -p </dev/null >/dev/null 2>&1 & )
    "$here/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
