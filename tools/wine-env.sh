#!/usr/bin/env bash
# Runs a command inside the test environment: a private Wine prefix, an Xvfb
# display, a PulseAudio null sink and a persistent wineserver. Starts only what
# is not running yet and stops only what it started.
#   tools/wine-env.sh COMMAND [ARGS...]
set -euo pipefail

# Wine maps file names to the host through the locale's character set: without
# a UTF-8 locale, Japanese file names cannot be created or opened.
if [ -z "${LC_ALL:-}${LC_CTYPE:-}${LANG:-}" ]; then
  export LANG=C.UTF-8
fi
export WINEPREFIX=${ZUZI_WINEPREFIX:-$HOME/.cache/zazuz-wine}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# GStreamer (behind Wine's DirectShow and Media Foundation) keeps its plug-in
# registry with the prefix, made in the prefix's set-up below: one in HOME is
# made at the first decode, and decodes racing it fail.
export GST_REGISTRY_1_0=${GST_REGISTRY_1_0:-$WINEPREFIX/gstreamer-registry.i686.bin}
# Mesa's shader disk cache writes from a thread at the lowest priority, which
# its exit handler joins after the wineserver has seen the process's last
# thread end; the server kills a process still there half a second later, so
# on a loaded machine a test that had passed ended killed.
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
started=()

cleanup() {
  local i what
  # Newest first: the wineserver and its desktop go before the display.
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    what=${started[i]}
    case $what in
      wineserver) wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true ;;
      pulse) pulseaudio --kill 2>/dev/null || true ;;
      *) kill "$what" 2>/dev/null || true ;;
    esac
  done
}
trap cleanup EXIT

# Display: Xvfb at depth 24, which Wine reports as 32 bits per pixel.
# The server picks a free display number itself and tells it once it takes
# connections: two runs starting together that each looked for a free number
# took the same one, and the second shared the first one's display (its keys,
# its windows) until the first ended and took it away.
if [ -z "${DISPLAY:-}" ]; then
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  started+=($!)
  # Up to 30 seconds: a loaded machine starts the server late.
  for _ in $(seq 600); do
    [ -s "$displayfile" ] && break
    sleep 0.05
  done
  export DISPLAY=:$(head -n1 "$displayfile")
  rm -f "$displayfile"
fi

# Sound: a PulseAudio daemon whose default sink is a null sink, one per prefix
# (its own socket and pid file), so runs of other prefixes on the machine can
# neither stop it nor play into what a test records.
export PULSE_RUNTIME_PATH=${PULSE_RUNTIME_PATH:-$WINEPREFIX.pulse}
mkdir -p "$PULSE_RUNTIME_PATH"
if ! pactl info >/dev/null 2>&1; then
  pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
    --load=module-null-sink --load=module-native-protocol-unix >/dev/null 2>&1 || true
  for _ in $(seq 600); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
  done
  pactl info >/dev/null 2>&1 && started+=(pulse)
fi

# Prefix, made once: a virtual desktop so the game window can become active,
# the CJK font standing in for the Japanese face names, and no crash dialog
# (a crashing test must end, not wait for a click).
if [ ! -f "$WINEPREFIX/.zuzi-ready-3" ]; then
  echo "wine-env: preparing the Wine prefix $WINEPREFIX (once, a minute or two)" >&2
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  reg=$(mktemp --suffix=.reg)
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="Default"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="1280x1024"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for face in "MS Gothic" "MS PGothic" "MS UI Gothic" "MS Mincho" "MS PMincho" "Meiryo" "Meiryo UI" "Yu Gothic" \
                "ＭＳ ゴシック" "ＭＳ Ｐゴシック" "ＭＳ 明朝" "メイリオ"; do
      printf '"%s"="IPAGothic"\r\n' "$face"
    done
    printf '\r\n'
  } | iconv -f UTF-8 -t UTF-16 > "$reg"  # the Japanese face names need the Unicode form
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
  wineserver -w
  rm -f "$reg"
  touch "$WINEPREFIX/.zuzi-ready-3"
fi

# The registry, made once by a program that creates a GStreamer filter
# (rebuilt by GStreamer itself whenever its plug-ins change).
if [ ! -s "$GST_REGISTRY_1_0" ]; then
  helper=$(mktemp -d)
  if i686-w64-mingw32-gcc -O2 "$(dirname "$0")/wine/gstreamer-registry.c" -o "$helper/registry.exe" -lole32 -luuid &&
      wine "$helper/registry.exe" </dev/null >/dev/null 2>&1 && [ -s "$GST_REGISTRY_1_0" ]; then
    :
  else
    echo "wine-env: GStreamer's registry could not be made in the prefix's set-up" >&2
  fi
  rm -rf "$helper"
fi

# A persistent wineserver spares every test process the server start.
# (-p answers 2 when this prefix's server already runs.)
if wineserver -p 2>/dev/null; then
  started+=(wineserver)
fi
# Start the prefix's background processes (services, desktop) detached from our
# output now; started by a test, they would hold its output pipe open.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

"$@"
