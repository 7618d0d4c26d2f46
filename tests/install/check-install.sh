#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks it the way a desktop would read it: the
# program finds its library, the launcher entry and the AppStream metainfo pass their validators,
# the icon is in the hicolor theme at every size, the manual page reads without warnings. Then
# builds the Debian package, lists it and has lintian check it: no error and no warning.
#   check-install.sh <build-dir> <project-version>
# Exit 77 (skipped) when a validator or packaging tool is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
app_id=com.quorvix.desktop

for tool in desktop-file-validate appstreamcli cpack dpkg-deb dpkg-shlibdeps file man lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

echo "== installed files"
(cd "$prefix" && find . -type f | sort)

program="$prefix/bin/veln-vpn"
[ -x "$program" ] || fail "no bin/veln-vpn"
library=$(find "$prefix" -name libVelnApp.so -type f)
[ -n "$library" ] || fail "no libVelnApp.so"

echo "== the installed program finds the installed library (RPATH)"
resolved=$(env -u LD_LIBRARY_PATH ldd "$program" | awk '/libVelnApp/ {print $3}')
echo "libVelnApp.so => $resolved"
[ "$(readlink -f "$resolved")" = "$(readlink -f "$library")" ] || fail "veln-vpn loads '$resolved', not the installed $library"
# and not the build tree's: no absolute path to the build folder is left in the binary's RPATH
if objdump -x "$program" | grep -E 'R(UN)?PATH' | grep -q "$build"; then fail "RPATH still points into the build tree"; fi

echo "== desktop-file-validate"
desktop="$prefix/share/applications/$app_id.desktop"
desktop-file-validate "$desktop"
grep -qx 'Categories=Network;' "$desktop" || fail "Categories is not Network"
grep -q '^StartupWMClass=' "$desktop" || fail "no StartupWMClass"

echo "== appstreamcli validate --no-net"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "no launchable"

echo "== icons"
[ -s "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
for size in 48 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a $size x $size PNG"
done

echo "== manual page"
manpage="$prefix/share/man/man1/veln-vpn.1.gz"
[ -s "$manpage" ] || fail "no share/man/man1/veln-vpn.1.gz"
# read as lintian reads it: any warning of groff fails
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 >/dev/null || true)
[ -z "$man_warnings" ] || fail "the manual page has warnings: $man_warnings"
heading=$(zcat "$manpage" | sed -n '/^\.TH /p')
echo "$heading"
[[ "$heading" == *"\"Veln VPN $version\""* ]] || fail "the manual page's heading does not name version $version"

echo "== cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
echo "$(basename "$deb")"
dpkg-deb --field "$deb"
echo "== package contents"
dpkg-deb --contents "$deb"
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/veln-vpn "./usr/share/applications/$app_id.desktop" "./usr/share/metainfo/$app_id.metainfo.xml" \
            "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" "./usr/share/icons/hicolor/256x256/apps/$app_id.png" \
            ./usr/share/man/man1/veln-vpn.1.gz ./usr/share/doc/veln-vpn/copyright ./usr/share/doc/veln-vpn/changelog.gz; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
done
grep -q '/libVelnApp.so$' <<<"$contents" || fail "the package lacks libVelnApp.so"
# charon-nm's retransmits, where strongSwan reads them, kept through upgrades as the administrator's
grep -qx ./etc/strongswan.d/charon-nm-veln-vpn.conf <<<"$contents" || fail "the package lacks /etc/strongswan.d/charon-nm-veln-vpn.conf"
[ "$(dpkg-deb --info "$deb" conffiles)" = /etc/strongswan.d/charon-nm-veln-vpn.conf ] \
  || fail "the charon-nm settings are not the package's one conffile"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6quick6 libqt6network6 strongswan-swanctl libcharon-extauth-plugins qml6-module-qtquick-controls qt6-wayland; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed"
done

echo "== changelog and copyright"
extracted="$work/extracted"
dpkg-deb -x "$deb" "$extracted"
changelog_head=$(zcat "$extracted/usr/share/doc/veln-vpn/changelog.gz" | sed -n 1p)
echo "$changelog_head"
[[ "$changelog_head" == "veln-vpn ($version) "* ]] || fail "the changelog's latest entry is not version $version"
# every third-party asset the library bundles is named with its licence (the flags by pattern)
copyright="$extracted/usr/share/doc/veln-vpn/copyright"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for asset in "$source_dir"/app/assets/fonts/*.otf "$source_dir"/app/assets/fonts/*.ttf; do
  grep -q "app/assets/fonts/$(basename "$asset")" "$copyright" || fail "the copyright file does not name $(basename "$asset")"
done
grep -q '^Files: app/assets/icons/languages/\*\.svg' "$copyright" || fail "the copyright file does not name the flags"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" || fail "the copyright file is not DEP-5"

echo "== maintainer scripts"
dpkg-deb --control "$deb" "$work/control"
ls "$work/control"
if grep -ls ldconfig "$work"/control/* >/dev/null; then fail "a maintainer script or trigger runs ldconfig for the private library"; fi

echo "== lintian"
# lintian's exit status follows its errors only; its warnings are read off its output (E: and W: lines)
lintian_output=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
[ -z "$lintian_output" ] || echo "$lintian_output"
# The package of a sanitizer build (instrumented, linked to the sanitizers' runtimes) is not one
# anybody installs: its lintian output is shown, and the verdict is the optimised build's.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  echo "lintian: sanitizer build, verdict left to the optimised build"
elif grep -qE '^(E|W): ' <<<"$lintian_output"; then
  fail "lintian reports $(grep -c '^E: ' <<<"$lintian_output") errors and $(grep -c '^W: ' <<<"$lintian_output") warnings"
else
  echo "lintian: 0 errors, 0 warnings"
fi
echo "PASS"
