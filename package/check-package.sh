#!/bin/sh
# Builds the Debian package of a build into a temporary directory and checks it with
# lintian: no error may be reported. Without lintian the check is skipped (exit 77).
#   check-package.sh BUILD-DIR
set -eu
build=$1
if ! command -v lintian >/dev/null 2>&1; then
  echo "check-package.sh: lintian is not installed; the package check is skipped"
  exit 77
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/velmor-deb.XXXXXX")
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; echo "check-package.sh: cpack failed" >&2; exit 1; }
deb=$(ls "$out"/*.deb)
echo "check-package.sh: $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -e /usr/share/doc/velmor/examples/velmor.cfg \
  -e /usr/share/man/man1/velmor.1.gz -e /usr/share/doc/velmor/copyright \
  -e /usr/share/doc/velmor/changelog.gz -e /usr/share/doc/velmor/examples/ftn-session \
  >"$out/found" || true
[ "$(wc -l <"$out/found")" -eq 5 ] ||
  { echo "check-package.sh: the package lacks documentation:" >&2; dpkg-deb -c "$deb" >&2; exit 1; }
# Errors fail; warnings and the rest are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "check-package.sh: lintian reports no error"
