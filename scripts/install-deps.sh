#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
#   scripts/install-deps.sh          build and run the program
#   scripts/install-deps.sh --test   also the third-party readers and writers the tests compare against
#   scripts/install-deps.sh --bench  also the libraries the peer benchmark runs the merge with
#                                    (bench/peers: Node with npm's xlsx and exceljs, a JDK with
#                                    Apache POI, openpyxl, xlrd)
set -euo pipefail

build_pkgs=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libzip-dev zlib1g-dev libisal-dev libpugixml-dev libgsf-1-dev libacl1-dev libssl-dev
  libixion-dev libboost-dev
  fonts-wqy-microhei
)
test_pkgs=(
  clang libclang-rt-14-dev
  xvfb xauth imagemagick appstream acl attr desktop-file-utils lintian
  python3 python3-xlrd python3-openpyxl python3-xlsxwriter
  libspreadsheet-parseexcel-perl libspreadsheet-writeexcel-perl libole-storage-lite-perl
  libreoffice-calc-nogui gnumeric
  python3-msoffcrypto-tool libapache-poi-java default-jdk-headless
  libxlsxwriter-dev
  locales-all
)

bench_pkgs=(python3 python3-xlrd python3-openpyxl libspreadsheet-writeexcel-perl time
  default-jdk-headless libapache-poi-java)
# Node may come from elsewhere than Debian (its npm included); Debian's is taken only when absent.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  bench_pkgs+=(nodejs npm)
fi

pkgs=("${build_pkgs[@]}")
case "${1:-}" in
  --test) pkgs+=("${test_pkgs[@]}") ;;
  --bench) pkgs+=("${bench_pkgs[@]}") ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ "${1:-}" == "--bench" ]]; then
  # The exact SheetJS and exceljs releases package-lock.json names, from npm's registry.
  (cd "$(dirname "$0")/../bench/peers" && npm ci --no-audit --no-fund)
fi
