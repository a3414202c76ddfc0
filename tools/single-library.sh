# Sourced by the scripts that cross-build one library each from Debian 12's
# source package into the cache of tools/build-deps.sh (src/, i686/, stamps/,
# logs/), with a stamp of its own, so the other libraries are not rebuilt for
# it. Only the upstream tarball is used (the Debian changes are packaging),
# checked against the signed source description's SHA-256.
#
#   start_library NAME PRODUCT CACHE_DIR SCRIPT
#     stops the script when PRODUCT (under i686/) and the stamp for SCRIPT's
#     recipe are there; else sets cache, prefix, host, log and work (a fresh
#     tree of the upstream sources, removed on exit, the current folder) and
#     version.
#   finish_library: writes the stamp.
start_library() { # NAME PRODUCT CACHE_DIR SCRIPT
  library=$1
  mkdir -p "$3"
  cache=$(cd "$3" && pwd)
  prefix=$cache/i686
  recipe=$(sha256sum <"$4" | cut -c1-16)
  stamp=$cache/stamps/$library
  if [ -f "$stamp" ] && [ -f "$prefix/$2" ] && [ "$(head -n1 "$stamp")" = "recipe $recipe" ]; then
    exit 0
  fi
  host=i686-w64-mingw32
  local dl=$cache/src/$library dsc want tarball
  log=$cache/logs/$library.log
  work=$(mktemp -d "$cache/work.$library.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$dl" "$cache/logs" "$cache/stamps" "$prefix/include" "$prefix/lib"
  : >"$log"
  echo "deps: building $library (its output goes to $log)"
  dsc=$(find "$dl" -maxdepth 1 -name "${library}_*.dsc" | sort -V | tail -n1)
  if [ -z "$dsc" ]; then
    # The mirror may lack the Debian diff; the tarball and description suffice.
    (cd "$dl" && apt-get -q -o APT::Sandbox::User=root source --download-only --only-source "$library") >>"$log" 2>&1 || true
    dsc=$(find "$dl" -maxdepth 1 -name "${library}_*.dsc" | sort -V | tail -n1)
    [ -n "$dsc" ] || fail "no source description downloaded"
  fi
  tarball=$(find "$dl" -maxdepth 1 -name "${library}_*.orig.tar.*" | sort -V | tail -n1)
  [ -n "$tarball" ] || fail "no upstream tarball downloaded"
  want=$(awk '/^Checksums-Sha256:/{s=1;next} /^[^ ]/{s=0} s' "$dsc" | awk -v f="$(basename "$tarball")" '$3==f{print $1}')
  [ -n "$want" ] && [ "$(sha256sum <"$tarball" | cut -d' ' -f1)" = "$want" ] || fail "$tarball does not match $dsc"
  version=$(sed -n 's/^Version: //p' "$dsc" | head -n1)
  tar -xf "$tarball" -C "$work" --strip-components=1
  cd "$work"
}

fail() {
  echo "deps: FAILED building $library: $1 (log: $log)" >&2
  tail -n 40 "$log" >&2
  exit 1
}

finish_library() {
  printf 'recipe %s\n%s %s\n' "$recipe" "$library" "$version" >"$stamp"
  echo "deps: $library built from $library $version"
}
