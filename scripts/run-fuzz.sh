#!/usr/bin/env bash
# Fuzzes opening a workbook file with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   scripts/run-fuzz.sh [SECONDS]              explore for SECONDS seconds (default 60), going on
#                                              from the corpus earlier runs grew
#   scripts/run-fuzz.sh --replayable RUNS SEED  RUNS inputs from the seeds alone with a fixed
#                                              random seed, so that a run can be repeated
# Builds in build-fuzz with clang, replays the kept regression inputs, seeds the corpus with the
# sample workbooks, and fails when an input crashes, leaks, hangs or takes too much memory; such
# an input is copied to tests/data/fuzz-regressions/ to be kept as a regression case.
# The test script runs a replayable run: the same seeds, corpus and random seed each time, and
# its length counted in inputs, not seconds, so that what it finds can be found again (memory
# addresses, which steer a little of the coverage, can still part two runs after a while).
# Exploring runs go on from the corpus earlier runs grew and find new inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
replayable=0
if [[ ${1:-} == --replayable ]]; then
  replayable=1
  runs=${2:?run-fuzz: --replayable needs RUNS and SEED}
  seed=${3:?run-fuzz: --replayable needs RUNS and SEED}
else
  seconds=${1:-60}
fi
build="$root/build-fuzz"
regressions="$root/tests/data/fuzz-regressions"
jobs=${FUZZ_BUILD_JOBS:-2}

if ! command -v clang++ >/dev/null; then
  echo "run-fuzz: clang++ is missing (scripts/install-deps.sh --test installs it)" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DEXCELMERGE_FUZZ=ON -DEXCELMERGE_SANITIZE=ON \
  -DEXCELMERGE_GUI=OFF -DEXCELMERGE_TESTS=OFF -DEXCELMERGE_BENCH=OFF >/dev/null
ninja -C "$build" -j"$jobs" fuzz_open_workbook

fuzzer="$build/fuzz/fuzz_open_workbook"
corpus="$build/fuzz-corpus"
if ((replayable)); then
  corpus="$build/fuzz-corpus-replayable"
  rm -rf "$corpus"
fi
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts" "$regressions"

# Seeds: the sample workbooks Debian ships, the ones in the source tree (the real-world corpus of
# tests/data/corpus among them), and past regressions.
seeds=()
for folder in /usr/share/doc/libspreadsheet-parseexcel-perl/examples/sample/Excel \
              /usr/share/doc/python3-xlrd/examples "$root/tests/data" "$root/bench/corpus"; do
  [[ -d $folder ]] || continue
  while IFS= read -r -d '' f; do seeds+=("$f"); done \
    < <(find "$folder" -type f \( -iname '*.xls' -o -iname '*.xlsx' -o -iname '*.xlsm' \
           -o -iname '*.xlsb' -o -iname '*.ods' -o -iname '*.csv' -o -iname '*.html' \) -size -2M -print0)
done
# The formats read by content (text, web pages, XML Spreadsheet, OpenDocument), whatever their name.
while IFS= read -r -d '' f; do seeds+=("$f"); done < <(find "$root/fuzz/seeds" -type f -print0)
# Named by their content, so that files of the same name from different folders each keep a
# seed of their own and a seed has the same name in every checkout.
for f in "${seeds[@]}"; do
  tag=$(md5sum < "$f" | cut -c1-8)
  cp -n "$f" "$corpus/seed-$tag-$(basename "$f")" 2>/dev/null || true
done
# An .ods package of the flat seed: the media type stored first, as the format has it.
/usr/bin/python3 - "$root/fuzz/seeds/flat.fods" "$corpus/seed-package.ods" <<'PY' || true
import sys, zipfile
content = open(sys.argv[1], encoding="utf-8").read()
content = content.replace("<office:document ", "<office:document-content ").replace(
    "</office:document>", "</office:document-content>")
# A fixed time in the archive: a seed is the same file on every run.
def entry(name):
    return zipfile.ZipInfo(name, date_time=(2024, 1, 5, 0, 0, 0))
with zipfile.ZipFile(sys.argv[2], "w") as z:
    z.writestr(entry("mimetype"), "application/vnd.oasis.opendocument.spreadsheet",
               zipfile.ZIP_STORED)
    z.writestr(entry("content.xml"), content, zipfile.ZIP_DEFLATED)
PY
[[ -f $corpus/seed-package.ods ]] && seeds+=("$corpus/seed-package.ods")
# A small .xlsx and a WriteExcel .xls, written here, so both formats are seeded.
if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
  /usr/bin/python3 - "$corpus/seed-openpyxl.xlsx" <<'PY' || true
import datetime, io, sys, zipfile, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet["A1"], sheet["B1"], sheet["C1"] = "名称", 1.5, True
sheet["A2"], sheet["B2"] = datetime.date(2024, 1, 5), "=1/0"
book.create_sheet("第二").append(["x", 2, None, "y"])
# A fixed time in the properties and the archive: a seed is the same file on every run.
fixed = datetime.datetime(2024, 1, 5)
book.properties.created = book.properties.modified = fixed
made = io.BytesIO()
book.save(made)
with zipfile.ZipFile(made) as source, zipfile.ZipFile(sys.argv[1], "w") as out:
    for info in source.infolist():
        out.writestr(zipfile.ZipInfo(info.filename, date_time=fixed.timetuple()[:6]),
                     source.read(info), zipfile.ZIP_DEFLATED)
PY
  seeds+=("$corpus/seed-openpyxl.xlsx")
fi
if perl -MSpreadsheet::WriteExcel -e1 2>/dev/null; then
  perl -MSpreadsheet::WriteExcel -e '
    my $book = Spreadsheet::WriteExcel->new($ARGV[0]);
    my $sheet = $book->add_worksheet("Data");
    $sheet->write(0, 0, "text"); $sheet->write(1, 1, 3.25); $sheet->write_formula(2, 0, "=B2*2");
    $book->add_worksheet("Other")->write(0, 0, "x");
    $book->close();' "$corpus/seed-writeexcel.xls" && seeds+=("$corpus/seed-writeexcel.xls")
fi
echo "run-fuzz: ${#seeds[@]} seed workbooks"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
limits=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=20 -dict="$root/fuzz/workbook.dict")

# Every kept regression input must now pass.
mapfile -t kept < <(find "$regressions" -type f ! -name 'README*' | sort)
if ((${#kept[@]})); then
  echo "run-fuzz: replaying ${#kept[@]} regression inputs"
  "$fuzzer" "${limits[@]}" "${kept[@]}"
fi

if ((replayable)); then
  budget=(-runs="$runs" -seed="$seed")
else
  budget=(-max_total_time="$seconds")
fi
status=0
"$fuzzer" "${limits[@]}" "${budget[@]}" -max_len=1048576 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" || status=$?

found=0
for f in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/oom-* "$artifacts"/timeout-*; do
  [[ -e $f ]] || continue
  mv "$f" "$regressions/"
  echo "run-fuzz: kept $(basename "$f") in tests/data/fuzz-regressions/" >&2
  found=1
done
if ((status != 0 || found)); then
  echo "run-fuzz: the fuzzer found a failing input (exit status $status)" >&2
  exit 1
fi
if ((replayable)); then
  echo "run-fuzz: no failure in $runs runs from seed $seed"
else
  echo "run-fuzz: no failure in $seconds seconds"
fi
