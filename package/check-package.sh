#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package with package/build-deb.sh (in BUILD-DIR/deb, so a rerun
# builds only what changed) and checks what it holds: the documentation, a
# machine-readable copyright, /etc/velmor as the directory where the packaged velmor
# reads VELMOR.SYS, an example configuration in the /var/spool/ftn layout; then
# lintian, which may report no error. Without lintian or dpkg-shlibdeps the check is
# skipped (exit 77).
#   check-package.sh BUILD-DIR
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in lintian dpkg-shlibdeps; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "check-package.sh: $tool is not installed (Debian packages lintian, dpkg-dev);" \
      "the package check is skipped"
    exit 77
  fi
done
out=$(mktemp -d "${TMPDIR:-/tmp}/velmor-deb.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$here/build-deb.sh" "$build/deb" >"$out/build.log" 2>&1 ||
  { cat "$out/build.log"; echo "check-package.sh: package/build-deb.sh failed" >&2; exit 1; }
deb=$(tail -n 1 "$out/build.log")
echo "check-package.sh: $(basename "$deb")"
status=0
fail() {
  echo "check-package.sh: $*" >&2
  status=1
}

dpkg-deb -c "$deb" | awk '{print $6}' >"$out/contents"
for f in ./usr/share/doc/velmor/examples/velmor.cfg ./usr/share/man/man1/velmor.1.gz \
  ./usr/share/doc/velmor/copyright ./usr/share/doc/velmor/changelog.gz ./etc/velmor/ \
  ./usr/share/doc/velmor/examples/ftn-session; do
  grep -qx "$f" "$out/contents" || fail "the package lacks $f"
done
dpkg-deb -x "$deb" "$out/root"
usr=$out/root/usr

# Debian's copyright format 1.0, the licence named and found in common-licenses.
copyright=$usr/share/doc/velmor/copyright
[ "$(head -n 1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file does not begin with the Format line of copyright-format 1.0"
if ! grep -qx "Files: \*" "$copyright" || ! grep -qx "License: GPL-2+" "$copyright" ||
  ! grep -q "/usr/share/common-licenses/GPL-2" "$copyright"; then
  fail "the copyright file does not give GPL-2+ for every file, with its common licence"
fi

cfg=$usr/share/doc/velmor/examples/velmor.cfg
for setting in "NetmailDir /var/spool/ftn/msg/netmail" "SystemDir /var/spool/ftn/velmor"; do
  # shellcheck disable=SC2086 # the keyword and its value
  set -- $setting
  grep -qE "^$1 +$2( |\$)" "$cfg" || fail "the example configuration does not set $setting"
done

# The packaged programs, VELMOR unset: velmorcfg tells where velmor reads its record,
# and velmor tries it there. velmor runs only when that directory holds no record, so
# the check never works on a real system.
mkdir "$out/cwd"
(cd "$out/cwd" && env -u VELMOR "$usr/bin/velmorcfg" compile "$cfg") >"$out/cfg.out" 2>&1 ||
  fail "the packaged velmorcfg could not compile the example: $(cat "$out/cfg.out")"
grep -qF "it reads VELMOR.SYS from its own directory, /etc/velmor ($usr/bin/velmor)" \
  "$out/cfg.out" || fail "velmorcfg does not name /etc/velmor: $(cat "$out/cfg.out")"
if [ -e /etc/velmor/VELMOR.SYS ]; then
  echo "check-package.sh: /etc/velmor/VELMOR.SYS exists here; the packaged velmor is not run"
else
  code=0
  (cd "$out/cwd" && env -u VELMOR "$usr/bin/velmor") >"$out/velmor.out" 2>&1 || code=$?
  if [ $code -ne 16 ] || ! grep -qF "can't read /etc/velmor/VELMOR.SYS" "$out/velmor.out"; then
    fail "the packaged velmor did not look for /etc/velmor/VELMOR.SYS (exit code $code):" \
      "$(cat "$out/velmor.out")"
  fi
fi
[ $status -eq 0 ] || exit 1

# Errors fail; warnings and the rest are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "check-package.sh: lintian reports no error"
