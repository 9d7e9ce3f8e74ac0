"""The merge side by side with the libraries a user would script it with, in one run.

Runs the same job (every source's first sheet, 300 rows x 10 columns as text, appended below
the target's first sheet from row 2 on, the target saved) with excelmerge-batch, with SheetJS
(npm xlsx, Node), with Apache POI HSSF (Java, .xls), with exceljs (Node, .xlsx; SheetJS reads
its .xls sources) and with openpyxl (xlrd reading the .xls sources), on the corpus bench_merge
makes. Prints each tool's CPU time (user + system, best of three) and peak memory, the ratio of
its CPU time to ours, and what it kept of the target (bold header, fill, row height, defined
name, column widths, second sheet). Then, with --huge, a source of 10.5 million cells
(bench_huge makes it): its first 100 rows and all of them merged by us, its first 100 rows read
by openpyxl's read-only mode. Then, with --scale, our own scale figures for .xlsx targets.

    /usr/bin/python3 bench/peers/run_peers.py [--build build] [--sources 200] [--huge] [--scale]

Needs: scripts/install-deps.sh --bench (Node, npm's xlsx 0.18.5 and exceljs 4.4.0 in
bench/peers/node_modules, a JDK and libapache-poi-java, python3-openpyxl, python3-xlrd, Perl's
Spreadsheet::WriteExcel) and a build with bench_merge and bench_huge.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import openpyxl
import xlrd
from openpyxl.styles import Font, PatternFill
from openpyxl.workbook.defined_name import DefinedName

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ROWS, COLUMNS = 300, 10
POI_CLASSPATH = ":".join("/usr/share/java/" + jar for jar in (
    "poi.jar", "commons-collections4.jar", "commons-math3.jar", "commons-codec.jar"))
LANGUAGES = ["C.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8"]


def run_measured(argv, env=None):
    """Runs argv to its end; gives (CPU seconds, peak RSS MB, exit status, wall seconds).

    GNU time measures it: a child forked from this Python process would count the parent's
    pages that it shares until its exec in its own peak, which after a check that loaded a
    large workbook is more than the tool's."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as figures:
        start = time.monotonic()
        proc = subprocess.run(["/usr/bin/time", "-o", figures.name, "-f", "%U %S %M"] + argv,
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.monotonic() - start
        fields = figures.read().split()
    if proc.returncode != 0:
        err = proc.stderr.decode("utf-8", "replace")
        print(f"  {argv[0]} failed ({proc.returncode}): {err.strip()[-400:]}", file=sys.stderr)
        return 0, 0, proc.returncode, wall
    user, system, peak_kib = float(fields[-3]), float(fields[-2]), int(fields[-1])
    return user + system, peak_kib / 1024.0, 0, wall


def make_xlsx_target(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "汇总"
    book.create_sheet("说明")["A1"] = "合并的数据"
    sheet.row_dimensions[1].height = 30
    for c in range(1, COLUMNS + 1):
        cell = sheet.cell(row=1, column=c, value=f"列{c}")
        cell.font = Font(bold=True)
        cell.fill = PatternFill("solid", fgColor="FFFF00")
        sheet.column_dimensions[openpyxl.utils.get_column_letter(c)].width = 14
    book.defined_names.append(DefinedName("Header", attr_text="'汇总'!$A$1:$J$1"))
    book.save(path)


def kept_xls(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    xf = book.xf_list[sheet.cell_xf_index(0, 0)]
    kept = {
        "bold": book.font_list[xf.font_index].weight >= 700,
        "fill": xf.background.fill_pattern == 1,
        "row height": sheet.rowinfo_map.get(0) is not None and sheet.rowinfo_map[0].height == 600,
        "name": any(n.name == "Header" for n in book.name_obj_list),
        "widths": sheet.colinfo_map.get(0) is not None,
        "2nd sheet": book.nsheets == 2,
    }
    return kept, sheet.nrows


def kept_xlsx(path):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    cell = sheet["A1"]
    kept = {
        "bold": bool(cell.font and cell.font.b),
        "fill": bool(cell.fill and cell.fill.fill_type == "solid"),
        "row height": sheet.row_dimensions[1].height == 30,
        "name": "Header" in book.defined_names,
        "widths": sheet.column_dimensions["A"].width == 14,
        "2nd sheet": len(book.worksheets) == 2,
    }
    return kept, sheet.max_row


def last_row_of_first_sheet(path):
    with zipfile.ZipFile(path) as package:
        xml = package.read("xl/worksheets/sheet1.xml")
    rows = re.findall(rb'<row r="(\d+)"', xml[-4096:]) or re.findall(rb'<row r="(\d+)"', xml)
    return int(rows[-1]) if rows else 0


def best_of(runs, argv_for, template, target, env=None):
    best = None
    for _ in range(runs):
        shutil.copyfile(template, target)
        cpu, rss, code, wall = run_measured(argv_for(target), env)
        if code != 0:
            return None
        if best is None or cpu < best[0]:
            best = (cpu, rss, wall)
    return best


def describe(kept):
    lost = [k for k, v in kept.items() if not v]
    return "everything checked" if not lost else "loses " + ", ".join(lost)


def huge(args, work, ours_for, template):
    """A source of 10.5 million cells: its first 100 rows, and all of them, merged into a copy
    of the .xlsx target by us; its first 100 rows read by openpyxl in read-only mode."""
    bench_huge = os.path.join(args.build, "bench/bench_huge")
    subprocess.run([bench_huge, "--dir", args.dir, "--make-only"], check=True)
    source = os.path.join(args.dir, "huge-source.xlsx")
    list_file = os.path.join(work, "huge-list.txt")
    with open(list_file, "w", encoding="utf-8") as f:
        f.write(source + "\n")
    print(f"a huge source: {source}, {os.path.getsize(source) / 1e6:.1f} MB, "
          f"1,048,501 rows x {COLUMNS} columns")
    print(f"{'tool':<44} {'rows':>9} {'CPU s':>7} {'wall s':>7} {'peak MB':>8}")
    target = os.path.join(work, "huge-target.xlsx")
    for rows in (100, 1048501):
        def argv_for(t, rows=rows):
            argv = ours_for(list_file)(t)
            argv[argv.index("--source-to-row") + 1] = str(rows)
            return argv
        best = best_of(1, argv_for, template, target)
        if best:
            print(f"{'excelmerge-batch, merged into .xlsx':<44} {rows:>9,} {best[0]:7.2f} "
                  f"{best[2]:7.2f} {best[1]:8.1f}")
    cpu, rss, code, wall = run_measured([sys.executable, os.path.join(HERE, "openpyxl_read_rows.py"),
                                         source, "100", str(COLUMNS)])
    if code == 0:
        print(f"{'openpyxl ' + openpyxl.__version__ + ' read-only, read only':<44} {100:>9,} "
              f"{cpu:7.2f} {wall:7.2f} {rss:8.1f}")
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--sources", type=int, default=200)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--dir", default="/tmp/excelmerge-bench")
    parser.add_argument("--huge", action="store_true",
                        help="also a source of 10.5 million cells: 100 rows and all of them")
    parser.add_argument("--scale", action="store_true",
                        help="also the .xlsx scale series up to a full sheet (3,495 sources)")
    args = parser.parse_args()

    batch = os.path.join(args.build, "app/batch/excelmerge-batch")
    bench_merge = os.path.join(args.build, "bench/bench_merge")
    most = 3495 if args.scale else args.sources
    subprocess.run([bench_merge, "--corpus-only", "--sources", str(most), "--dir", args.dir],
                   check=True)
    work = os.path.join(args.dir, "peers")
    os.makedirs(work, exist_ok=True)

    def source_list(n):
        path = os.path.join(work, f"sources-{n}.txt")
        with open(path, "w", encoding="utf-8") as f:
            for i in range(n):
                f.write(os.path.join(args.dir, f"source-{ROWS}x{COLUMNS}-{i}.xls") + "\n")
        return path

    templates = {"xls": os.path.join(work, "template.xls"),
                 "xlsx": os.path.join(work, "template.xlsx")}
    subprocess.run(["perl", os.path.join(HERE, "make_target.pl"), templates["xls"],
                    str(COLUMNS)], check=True)
    make_xlsx_target(templates["xlsx"])
    kept_of = {"xls": kept_xls, "xlsx": kept_xlsx}

    def ours(list_file):
        return lambda target: [batch, "--target", target, "--target-sheet", "1",
                               "--source-sheet", "1", "--source-to-row", str(ROWS),
                               "--target-to-column", str(COLUMNS), "--sources-from", list_file]

    n = args.sources
    cells = n * ROWS * COLUMNS
    list_file = source_list(n)
    print(f"{n} sources x {ROWS} rows x {COLUMNS} columns = {cells:,} cells; "
          f"CPU s = user + system, best of {args.runs}\n")
    print(f"{'tool':<34} {'target':<6} {'CPU s':>7} {'wall s':>7} {'peak MB':>8} "
          f"{'CPU / ours':>10}  kept of the target")
    node = shutil.which("node")
    java = shutil.which("java")
    if java and shutil.which("javac") and os.path.exists("/usr/share/java/poi.jar"):
        subprocess.run(["javac", "-cp", POI_CLASSPATH, "-d", work,
                        os.path.join(HERE, "PoiMerge.java")], check=True)
    else:
        java = None
    for fmt in ("xls", "xlsx"):
        target = os.path.join(work, f"target.{fmt}")
        ours_cpu = None
        for language in LANGUAGES:
            env = dict(os.environ, LANG=language, LC_ALL=language)
            best = best_of(args.runs, ours(list_file), templates[fmt], target, env)
            if best is None:
                print(f"excelmerge-batch ({language}) failed")
                continue
            kept, rows = kept_of[fmt](target)
            ours_cpu = best[0] if ours_cpu is None else min(ours_cpu, best[0])
            print(f"{'excelmerge-batch, LANG=' + language:<34} {fmt:<6} {best[0]:7.2f} "
                  f"{best[2]:7.2f} {best[1]:8.1f} {'':>10}  {describe(kept)}; {rows} rows")
        peers = []
        if node:
            peers.append(("SheetJS " + "0.18.5 (Node " + subprocess.run(
                [node, "--version"], capture_output=True, text=True).stdout.strip() + ")",
                lambda target: [node, os.path.join(HERE, "sheetjs_merge.js"), target, list_file,
                                str(ROWS), str(COLUMNS)]))
        if java and fmt == "xls":
            peers.append(("Apache POI HSSF 4.0.1 (Java)",
                          lambda target: [java, "-cp", work + ":" + POI_CLASSPATH, "PoiMerge",
                                          target, list_file, str(ROWS), str(COLUMNS)]))
        if node and fmt == "xlsx":
            peers.append(("exceljs 4.4.0 (SheetJS reads)",
                          lambda target: [node, os.path.join(HERE, "exceljs_merge.js"), target,
                                          list_file, str(ROWS), str(COLUMNS)]))
        if fmt == "xlsx":
            peers.append((f"openpyxl {openpyxl.__version__} + xlrd {xlrd.__version__}",
                          lambda target: [sys.executable, os.path.join(HERE, "openpyxl_merge.py"),
                                          target, list_file, str(ROWS), str(COLUMNS)]))
        for name, argv_for in peers:
            best = best_of(args.runs, argv_for, templates[fmt], target)
            if best is None:
                print(f"{name} failed")
                continue
            kept, rows = kept_of[fmt](target)
            ratio = f"{best[0] / ours_cpu:10.1f}" if ours_cpu else f"{'-':>10}"
            print(f"{name:<34} {fmt:<6} {best[0]:7.2f} {best[2]:7.2f} {best[1]:8.1f} {ratio}  "
                  f"{describe(kept)}; {rows} rows")
        print()

    if args.huge:
        huge(args, work, ours, templates["xlsx"])
    if not args.scale:
        return
    print("excelmerge-batch into .xlsx, growing (LANG as the environment has it)")
    print(f"{'sources':>8} {'cells':>11} {'CPU s':>7} {'wall s':>7} {'peak MB':>8} "
          f"{'bytes/cell':>10} {'last row':>9}")
    for n in (437, 874, 1000, 1748, 3495):
        target = os.path.join(work, "target.xlsx")
        best = best_of(1, ours(source_list(n)), templates["xlsx"], target)
        if best is None:
            print(f"{n:>8} failed")
            continue
        cells = n * ROWS * COLUMNS
        last = last_row_of_first_sheet(target)
        print(f"{n:>8} {cells:>11,} {best[0]:7.2f} {best[2]:7.2f} {best[1]:8.1f} "
              f"{best[1] * 1024 * 1024 / cells:10.1f} {last:>9}")


if __name__ == "__main__":
    main()
