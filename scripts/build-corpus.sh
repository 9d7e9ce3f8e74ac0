#!/usr/bin/env bash
# Rebuilds tests/data/corpus/ from Debian's source packages of LibreOffice and Gnumeric: every
# .xls, .xlsx and .xlsm of their test folders below 256 KiB, LibreOffice's .xlsb too, and its
# .ods, .csv and .html below 64 KiB, under the folder it came from; and from Apache POI's (libapache-poi-java)
# every .xlsb, its Excel 3.0 and 4.0 worksheets and its Excel template (.xltx).
#   scripts/build-corpus.sh [work-folder]     (default /tmp/corpus-src; needs a deb-src entry)
# Without a deb-src entry for bookworm main, add one beside /etc/apt/sources.list.d/debian.sources:
#   Types: deb-src / URIs: http://deb.debian.org/debian / Suites: bookworm / Components: main /
#   Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
# then run apt-get update.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/corpus-src}
out="$here/tests/data/corpus"
max_bytes=262144

mkdir -p "$work"
cd "$work"
if ! ls libreoffice_*.orig.tar.xz >/dev/null 2>&1 || ! ls gnumeric_*.orig.tar.xz >/dev/null 2>&1; then
  apt-get source --download-only libreoffice gnumeric
fi
if ! ls libapache-poi-java_*.orig.tar.xz >/dev/null 2>&1; then
  apt-get source --download-only libapache-poi-java
fi
lo_tar=$(ls libreoffice_*.orig.tar.xz | head -n1)
gn_tar=$(ls gnumeric_*.orig.tar.xz | head -n1)
poi_tar=$(ls libapache-poi-java_*.orig.tar.xz | head -n1)

# Only the test folders leave the archives.
tar -xJf "$lo_tar" --wildcards '*/sc/qa/unit/data/*'
tar -xJf "$gn_tar" --wildcards '*/samples/*' '*/test/*'
tar -xJf "$poi_tar" --wildcards '*/test-data/spreadsheet/*.xlsb' \
  '*/test-data/spreadsheet/testEXCEL_[34].xls' '*/test-data/spreadsheet/*.xltx'
poi_dir=$(ls -d apache-poi-*/test-data/spreadsheet | head -n1)
lo_dir=$(ls -d libreoffice-*/sc/qa/unit/data | head -n1)
gn_dir=$(ls -d gnumeric-*/ | head -n1)
gn_dir=${gn_dir%/}

copy_from() {  # source-root destination-prefix [find tests for other files]
  local root=$1 prefix=$2
  shift 2
  (cd "$root" && find . -type f \( \( -iname '*.xls' -o -iname '*.xlsx' -o -iname '*.xlsm' \) \
     -size -${max_bytes}c "$@" \) -print0) |
    while IFS= read -r -d '' f; do
      f=${f#./}
      mkdir -p "$out/$prefix/$(dirname "$f")"
      cp "$root/$f" "$out/$prefix/$f"
    done
}

find "$out" -mindepth 1 -maxdepth 1 -type d \( -name libreoffice -o -name gnumeric \
  -o -name poi \) -exec rm -rf {} +
copy_from "$lo_dir" libreoffice -o -iname '*.xlsb' -size -${max_bytes}c \
  -o \( \( -iname '*.ods' -o -iname '*.csv' -o -iname '*.html' \) -size -65536c \)
copy_from "$gn_dir/samples" gnumeric/samples
copy_from "$gn_dir/test" gnumeric/test
mkdir -p "$out/poi/spreadsheet"
cp "$poi_dir"/*.xlsb "$poi_dir"/testEXCEL_[34].xls "$poi_dir"/*.xltx "$out/poi/spreadsheet/"
echo "corpus: $(find "$out" -type f ! -name README.md | wc -l) files," \
     "$(du -sh "$out" | cut -f1)"
