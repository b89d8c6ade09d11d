#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks it as it will be installed: the
# desktop entry and the AppStream metainfo pass their validators, every program has its
# man page, and the programs unpacked into a scratch root run from there.
#   tools/check_package.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: tools/check_package.sh BUILD_DIR}

rm -f "$build"/orvant_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/orvant_*.deb)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
echo "package: $deb"
dpkg-deb -f "$deb" Depends

desktop-file-validate "$root"/usr/share/applications/ua.orvant.Orvant2014.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/ua.orvant.Orvant2014.metainfo.xml
for size in 16 22 24 32 48 64 128 256; do
  test -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/ua.orvant.Orvant2014.png"
done
test -s "$root/usr/share/icons/hicolor/scalable/apps/ua.orvant.Orvant2014.svg"

for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  page="$root/usr/share/man/man1/$name.1"
  test -s "$page" || { echo "no man page for $name" >&2; exit 1; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
  "$program" --version
  "$program" --help >/dev/null
done

# The packaged export does its work: the tables are inside the program.
env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen "$root"/usr/bin/orvant-export \
  --subject MAT --territory 0510300000 --out "$root/page.xlsx"
echo "== package checked"
