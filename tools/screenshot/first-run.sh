#!/usr/bin/env bash
# Renders the first-run screens into docs/screenshots/ (390 x 844, software renderer): every screen
# in English, the privacy notice and the sign-in also in German and Arabic. Needs a build.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
tool="${BUILD_DIR:-$here/build}/tools/screenshot/veln-screenshot"
out="$here/docs/screenshots"
mkdir -p "$out"
shot() { # name location lang
  QT_QPA_PLATFORM=offscreen "$tool" --world --app "$2" --lang "$3" --settle 1500 --out "$out/$1-$3.png"
}
for lang in en de ar; do
  shot privacy-notice /privacy-notice "$lang"
  shot login /login "$lang"
done
shot security-warning /security-warning en
shot privacy-policy /privacy_policy en
shot terms-of-use /terms_of_use en
shot verify-code "/verify-code?email=newcomer%40example.org" en
