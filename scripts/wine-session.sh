#!/usr/bin/env bash
# wine-session.sh start|stop: one persistent wine server for a whole test run,
# so each Windows test starts in a fraction of a second and ctest is never
# held by wine services that inherited its pipes. With a display and
# KOVA_WINE_DESKTOP_HOLDER (the path of kova-uia.exe), the desktop is opened
# at the start and held open until the stop, so no test's pipe is held by it
# either.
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
    # NanumGothic (fonts-nanum), which covers Hangul and the degree-Celsius
    # sign; its narrow Latin letters keep the Korean help text of the
    # configuration dialog within its labels.
    for face in "Consolas" "MS Shell Dlg" "MS Shell Dlg 2"; do
      "$here/wine-run.sh" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "$face" /t REG_SZ /d NanumGothic /f </dev/null >/dev/null 2>&1
    done
    # The minimised-painting test needs its minimised window on the screen:
    # unmanaged windows for that test program only.
    "$here/wine-run.sh" reg add 'HKCU\Software\Wine\AppDefaults\win32_paint_test.exe\X11 Driver' \
      /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    # Wine draws the caption buttons with its Marlett font, which this
    # packaging does not register in a new prefix.
    if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ]; then
      cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" || true
    fi
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    ( setsid wineserver -p </dev/null >/dev/null 2>&1 & )
    "$here/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1 || true
    if [ -z "${DISPLAY:-}" ]; then
      # Started without a display, the warm-up's desktop process
      # (explorer.exe, which this start launched) has no graphics driver, and
      # every window made on its desktop would fail while it runs. End it by
      # its process id; the first program with a display starts the desktop
      # anew.
      for pid in $(pgrep -f 'explorer.exe /desktop' || true); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
          kill "$pid" 2>/dev/null || true
        fi
      done
    elif [ -n "${KOVA_WINE_DESKTOP_HOLDER:-}" ]; then
      # Wine hands its desktop process the standard error of the program that
      # first needs the desktop; started inside a test, it would hold that
      # test's output pipe, and the test runner with it, until the desktop
      # closes. The holder (kova-uia.exe hold) opens the desktop here, with
      # nothing behind its streams, and keeps it open until the stop.
      held="$WINEPREFIX.held"
      rm -f "$held"
      ( setsid "$here/wine-run.sh" "$KOVA_WINE_DESKTOP_HOLDER" hold </dev/null >"$held" 2>/dev/null & )
      for _ in $(seq 1 300); do
        grep -q held "$held" 2>/dev/null && break
        sleep 0.1
      done
      grep -q held "$held" 2>/dev/null || echo "wine-session: the desktop holder did not start" >&2
    fi
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -f "$WINEPREFIX.held"
    ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
