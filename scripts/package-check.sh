#!/usr/bin/env bash
# Builds the Debian package in build/ and installs it as README says (scripts/install-package.sh),
# checks it with desktop-file-validate and lintian (no errors), and runs the installed batch
# command from /usr/bin: its help, then one small merge of two workbooks.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-package.sh
debs=(build/excelmerge_*_amd64.deb)

desktop-file-validate /usr/share/applications/excelmerge.desktop
[[ -f /usr/share/doc/excelmerge/copyright && -f /usr/share/doc/excelmerge/changelog.gz ]] ||
  { echo "the package ships no copyright or changelog" >&2; exit 1; }
# Errors fail the check; warnings are shown.
lintian --fail-on error "${debs[0]}"

/usr/bin/excelmerge-batch --help | grep -q -- '--dry-run'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PY'
import sys, openpyxl
folder = sys.argv[1]
openpyxl.Workbook().save(folder + "/目标.xlsx")
for name, rows in (("一月", [("苹果", 3), ("梨", 4)]), ("二月", [("桃", 5)])):
    book = openpyxl.Workbook()
    for row in rows:
        book.active.append(row)
    book.save(folder + "/" + name + ".xlsx")
PY
/usr/bin/excelmerge-batch --target "$work/目标.xlsx" --target-sheet 1 --source-sheet 1 \
  --source-to-row 2 --target-to-column 2 --filter-column 1 \
  --report "$work/report.csv" "$work/一月.xlsx" "$work/二月.xlsx"
/usr/bin/python3 - "$work" <<'PY'
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1] + "/目标.xlsx").active
rows = [[sheet.cell(r, c).value for c in (1, 2)] for r in (2, 3, 4)]
assert rows == [["苹果", 3], ["梨", 4], ["桃", 5]], rows
report = open(sys.argv[1] + "/report.csv", encoding="utf-8-sig").read().splitlines()
assert len(report) == 5 and report[-1].endswith(",2,,filtered"), report
PY
echo "the installed package merged two workbooks"
