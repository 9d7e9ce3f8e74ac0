#!/usr/bin/env bash
# Builds the Debian package in build/ and installs it, with every library it needs, through
# apt-get: as root directly, otherwise through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# A package from an earlier version would make the name ambiguous.
rm -f build/excelmerge_*_amd64.deb
cmake --build build --target package
debs=(build/excelmerge_*_amd64.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one package, found: ${debs[*]}" >&2; exit 1; }
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall "./${debs[0]}"
