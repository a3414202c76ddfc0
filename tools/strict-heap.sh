#!/usr/bin/env bash
# Runs a command (inside tools/wine-env.sh) with the system heap at its
# strictest for every program the build made: tail and free checks and
# argument checks (the Image File Execution Options GlobalFlag 0x70, keyed by
# program name, so copies of Zuzi.exe that tests make are covered too), Wine's
# heap errors shown, and every test validating all its heaps after each case
# (tests/Support/StrictHeap.cpp). The flags are removed afterwards.
#   tools/strict-heap.sh BUILD_DIR COMMAND [ARGS...]
set -euo pipefail
build=$1
shift
key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options'
names=$(find "$build" -name '*.exe' -printf '%f\n' | sort -u)
reg=$(mktemp --suffix=.reg)
write_flags() {
  {
    printf 'REGEDIT4\r\n\r\n'
    for name in $names; do
      if [ "$1" = on ]; then
        printf '[%s\\%s]\r\n"GlobalFlag"=dword:00000070\r\n\r\n' "$key" "$name"
      else
        printf '[-%s\\%s]\r\n\r\n' "$key" "$name"
      fi
    done
  } >"$reg"
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
}
cleanup() {
  write_flags off
  rm -f "$reg"
}
trap cleanup EXIT
write_flags on
export ZUZI_STRICT_HEAP=1
export WINEDEBUG=-all,err+heap
status=0
"$@" || status=$?
exit $status
