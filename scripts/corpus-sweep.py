#!/usr/bin/python3
"""Every workbook of the corpus through excelmerge-batch, once as a source and once as a target,
checked against an independent reader (xlrd for .xls, openpyxl for .xlsx/.xlsm, LibreOffice where
those refuse a file and for .csv/.html).

Source: the first worksheet's first 60 rows x 20 columns merged into a blank target of the same
family (.xlsx for the formats that are only read); every value of the saved target must be the
one the reader sees in the source, as the merge turns it into text and the application stores
that text again. An error value stops the run at its cell, by design: the cells before it count.
.ods sources are merged but not compared: LibreOffice recalculates them on loading.
Target: three rows merged below the last row that holds a value on the first worksheet; every
other cell of every sheet must read as before, and the merged rows as merged. A format that is
only read must refuse the save and stay as it was.

Prints one line per file and role (ok, mismatch, refused, crash, hang, damaged save), then the
figures. An outcome other than ok, or a refusal that the readers share, fails the sweep unless
the list of accepted outcomes names the file, the role and the outcome.

  corpus-sweep.py --batch build/app/batch/excelmerge-batch [--corpus DIR] [--accepted FILE]
                  [--jobs N] [--only SUBSTRING] [--soffice]

--soffice also has LibreOffice open each saved .xls/.xlsx target and show the merged rows (slow:
a few seconds a file; left out in CI).
"""

import argparse
import concurrent.futures
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts of the checkout
try:
    # The independent readers need xlrd and openpyxl.
    from corpus_readers import (READ_ONLY_NAMES, SOURCE_COLUMNS, SOURCE_ROWS, WORKBOOK_NAMES,
                                ReaderRefused, family_of, libreoffice_views, matches, read,
                                read_or_libreoffice, same_number, show, soffice_convert)
except ImportError as missing:
    # ctest reports 77 as skipped: scripts/install-deps.sh --test installs both readers.
    print("corpus-sweep: %s (install python3-xlrd and python3-openpyxl)" % missing)
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "tests", "corpus")

# What the target role merges (tests/corpus/merge-rows.xlsx), as the target must show it.
MERGED = [
    [("s", "merged ✓ 合并 1"), ("n", 12.5), ("s", "0012")],
    [("s", "merged ✓ 合并 2"), ("n", -0.25), ("s", "text")],
    [("s", "merged ✓ 合并 3"), ("n", 1234567.891), ("s", "末行")],
]
BATCH_TIMEOUT = 60
XLS_ROWS = 65536
XLSX_ROWS = 1048576

OUTCOMES = ("ok", "mismatch", "refused", "crash", "hang", "damaged save")


def run_batch(batch, args):
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", TZ="UTC",
               QT_QPA_PLATFORM="offscreen")
    try:
        p = subprocess.run([batch] + args, capture_output=True, timeout=BATCH_TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        return "hang", ""
    err = p.stderr.decode("utf-8", "replace")
    if p.returncode < 0 or p.returncode > 2:
        return "crash", "exit %d %s" % (p.returncode, err.strip()[-200:])
    reason = ""
    for line in err.splitlines():
        if line.startswith("reason: "):
            reason = line[len("reason: "):]
    return ("done" if p.returncode == 0 else "failed"), reason


def merge_source(batch, path, target):
    """The source's first sheet, SOURCE_ROWS x SOURCE_COLUMNS, into the target from its row 1."""
    return run_batch(batch, [
        "--target", target, "--target-sheet", "1", "--target-start-row", "1",
        "--target-from-column", "1", "--target-to-column", str(SOURCE_COLUMNS),
        "--source-sheet", "1", "--source-from-row", "1", "--source-to-row", str(SOURCE_ROWS),
        "--source-from-column", "1", "--", path])


def short(reason):
    return reason.replace("\n", " ")[:300]


# --- the two roles

def as_source(batch, path, family, work, view=None):
    read_only = family not in ("xls", "xlsx")
    kind = family
    family_read = family
    if kind == "oldxls":
        # An Excel 2.x-4.0 file: its values as xlrd reads them, merged into an .xlsx target.
        family, family_read, path_read = "xlsx", "xls", path
    elif read_only:
        # Its values as LibreOffice reads them, merged into an .xlsx target.
        family, family_read, path_read = "xlsx", "xlsx", view
    else:
        path_read = path
    target = os.path.join(work, "target." + family)
    shutil.copy(os.path.join(FIXTURES, "blank." + family), target)
    try:
        if path_read is None:
            raise ReaderRefused("no workbook reader takes bytes of no known kind"
                                if kind == "binary" else "LibreOffice does not open it")
        expected = read(family_read, path_read, first_sheet_only=True, rows=SOURCE_ROWS,
                        columns=SOURCE_COLUMNS)
        expected = expected[0][1]
        reader_error = None
    except ReaderRefused as e:
        expected, reader_error = None, str(e)
    status, reason = merge_source(batch, path, target)
    if status in ("hang", "crash"):
        return status, reason
    via = " (values through LibreOffice)" if read_only and kind != "oldxls" else ""
    if expected is None and not read_only:
        try:
            sheets, via = read_or_libreoffice(family, path, work, first_sheet_only=True,
                                              rows=SOURCE_ROWS, columns=SOURCE_COLUMNS)
            expected = sheets[0][1] if sheets else None
        except ReaderRefused:
            pass
    if expected is None:
        if status == "failed":
            return "refused", "%s; reader also refuses (%s)" % (short(reason), reader_error)
        return "mismatch", "the reader refuses (%s) but the merge succeeded" % reader_error
    # A value the merge cannot put into words (an error value) stops the run at that cell;
    # what came before it is saved.
    stop = None
    for key in sorted(expected):
        if expected[key][0] == "e":
            stop = key
            break
    if status == "failed":
        if stop is None or "reading source cell" not in reason:
            return "refused", "%s; reader reads it%s" % (short(reason), via)
        if "(%d, %d)" % stop not in reason:
            return "mismatch", "failed elsewhere than at the error value %r in (%d, %d): %s" % (
                expected[stop][1], stop[0], stop[1], short(reason))
    elif stop is not None:
        return "mismatch", "the error value at (%d, %d) went through" % stop
    try:
        got = read_or_libreoffice(family, target, work, first_sheet_only=True)[0][0][1]
    except ReaderRefused as e:
        return "damaged save", str(e)
    problems = []
    for key in sorted(set(expected) | set(got)):
        if stop is not None and key >= stop:
            if key in got:
                problems.append("(%d, %d) written past the stop: %s" % (key + (show(got[key]),)))
            continue
        e, g = expected.get(key), got.get(key)
        if e is None:
            problems.append("(%d, %d) expected empty, got %s" % (key + (show(g),)))
        elif not matches(e, g):
            problems.append("(%d, %d) expected %s, got %s" % (key + (show(e), show(g))))
    if problems:
        return "mismatch", "%d cell(s): %s%s" % (len(problems), "; ".join(problems[:3]), via)
    if stop is not None:
        return "ok", "stopped at the error value in (%d, %d) as designed%s" % (stop + (via,))
    return "ok", "%d cell(s)%s" % (len(expected), via)


def last_value_row(cells):
    return max((r for (r, _c) in cells), default=0)


def soffice_sees(path, family, sheet_name, start, work):
    """Whether LibreOffice opens the saved target and shows the merged rows on the merged sheet:
    its own reading, saved again as the same family and read back (LibreOffice turns chart
    sheets into sheets, so the sheet is found by its name)."""
    converted = soffice_convert(path, family, work)
    if not converted:
        return "LibreOffice cannot open the saved file"
    try:
        sheets = dict(read(family, converted))
    except ReaderRefused as e:
        return "LibreOffice's copy of the saved file is unreadable: %s" % e
    if sheet_name not in sheets:
        return "LibreOffice shows no sheet %r" % sheet_name
    first = sheets[sheet_name]
    for i, row in enumerate(MERGED):
        got = first.get((start + i, 1))
        if got != row[0]:
            return "LibreOffice shows %s where the merged row %d begins" % (show(got), i + 1)
    return None


def as_target(batch, path, family, work, use_soffice):
    target = os.path.join(work, "target" + os.path.splitext(path)[1])
    shutil.copy(path, target)
    with open(target, "rb") as f:
        original = f.read()
    via = ""
    try:
        before = read(family, target)
        reader_error = None
    except ReaderRefused as e:
        before, reader_error = None, str(e)
        # LibreOffice's view instead, of the original and then of the saved file.
        try:
            before, via = read_or_libreoffice(family, path, work)
        except ReaderRefused:
            pass
    if not before:
        before = None
    start = last_value_row(before[0][1]) + 1 if before else 1
    # No room below the last value (cells past the grid): the sheet's last rows.
    start = min(start, (XLS_ROWS if family == "xls" else XLSX_ROWS) - len(MERGED) + 1)
    status, reason = run_batch(batch, [
        "--target", target, "--target-sheet", "1", "--target-start-row", str(start),
        "--target-from-column", "1", "--target-to-column", str(len(MERGED[0])),
        "--source-sheet", "1", "--source-from-row", "1", "--source-to-row", str(len(MERGED)),
        "--source-from-column", "1", "--", os.path.join(FIXTURES, "merge-rows.xlsx")])
    if status in ("hang", "crash"):
        return status, reason
    with open(target, "rb") as f:
        saved = f.read()
    def read_saved():
        if via:
            return read(family, soffice_convert(target, family, work) or target)
        return read_or_libreoffice(family, target, work)[0]

    def changed_elsewhere(after):
        problems = []
        if [name for name, _ in after] != [name for name, _ in before]:
            problems.append("sheets %r became %r" % ([n for n, _ in before],
                                                     [n for n, _ in after]))
        for index, ((_, old), (_, new)) in enumerate(zip(before, after)):
            for key in sorted(set(old) | set(new)):
                if index == 0 and key in merged:
                    continue
                if old.get(key) != new.get(key) and not (
                        old.get(key) and new.get(key) and old[key][0] == new[key][0] and
                        isinstance(old[key][1], float) and math.isnan(old[key][1])):
                    problems.append("sheet %d (%d, %d) was %s, is %s" % (
                        (index + 1,) + key + (show(old.get(key)), show(new.get(key)))))
        return problems

    merged = {(start + i, c + 1): v for i, row in enumerate(MERGED) for c, v in enumerate(row)}
    if status == "failed":
        if before is None:
            return "refused", "%s; reader also refuses (%s)" % (short(reason), reader_error)
        # A refusal at a cell still saves what came before it: the rest must be as it was.
        if saved != original:
            try:
                problems = changed_elsewhere(read_saved())
            except ReaderRefused as e:
                return "damaged save", "after the refusal %s: %s" % (short(reason), e)
            if problems:
                return "damaged save", "after the refusal: %d: %s" % (
                    len(problems), "; ".join(problems[:3]))
        return "refused", "%s; reader reads it%s" % (short(reason), via)
    if before is None:
        return "mismatch", "the reader refuses (%s) but the merge succeeded" % reader_error
    try:
        after = read_saved()
    except ReaderRefused as e:
        return "damaged save", str(e)
    problems = changed_elsewhere(after)
    first = after[0][1]
    for key, want in merged.items():
        g = first.get(key)
        # A number takes its row's or column's style, which may show it as a date.
        if not (g == want or (want[0] == "n" and g and g[0] in ("n", "d") and
                              same_number(want[1], g[1]))):
            problems.append("merged (%d, %d) expected %s, got %s" % (key + (show(want), show(g))))
    if problems:
        return "damaged save", "%d: %s%s" % (len(problems), "; ".join(problems[:3]), via)
    if use_soffice:
        seen = soffice_sees(target, family, before[0][0], start, work)
        if seen:
            return "damaged save", seen
    return "ok", "merged at row %d%s" % (start, via)


def as_unchecked_source(batch, path, work):
    """A source whose values no independent reader gives as the file holds them (.ods): it must
    merge, or fail with a reason, without a crash or a hang."""
    target = os.path.join(work, "target.xlsx")
    shutil.copy(os.path.join(FIXTURES, "blank.xlsx"), target)
    status, reason = merge_source(batch, path, target)
    if status in ("hang", "crash"):
        return status, reason
    if status == "done":
        return "ok", "merged, values not compared"
    if "reading source cell" in reason and "cannot convert Error" in reason:
        return "ok", "stopped at an error value as designed, values not compared"
    return "refused", "%s; values not compared" % short(reason)


def as_read_only_target(batch, path, work, view):
    """A format that opens but is not saved: the run fails at the save, and the file stays."""
    target = os.path.join(work, "target" + os.path.splitext(path)[1])
    shutil.copy(path, target)
    status, reason = run_batch(batch, [
        "--target", target, "--target-sheet", "1", "--target-start-row", "1",
        "--target-from-column", "1", "--target-to-column", str(len(MERGED[0])),
        "--source-sheet", "1", "--source-from-row", "1", "--source-to-row", str(len(MERGED)),
        "--source-from-column", "1", "--", os.path.join(FIXTURES, "merge-rows.xlsx")])
    if status in ("hang", "crash"):
        return status, reason
    with open(path, "rb") as a, open(target, "rb") as b:
        unchanged = a.read() == b.read()
    if status == "done" or not unchanged:
        return "damaged save", "a read-only format was written: %s" % short(reason)
    if "saving the target workbook" in reason and "cannot be saved" in reason:
        return "ok", "opens, is not saved, by design"
    if view is None:
        return "refused", "%s; reader also refuses (no reader opens it)" % short(reason)
    return "refused", "%s; reader reads it (values through LibreOffice)" % short(reason)


def sweep_one(batch, corpus, relpath, use_soffice, view):
    path = os.path.join(corpus, relpath)
    family = family_of(path)
    results = []
    if family in ("xls", "xlsx"):
        roles = (("source", lambda w: as_source(batch, path, family, w)),
                 ("target", lambda w: as_target(batch, path, family, w, use_soffice)))
    elif family == "binary":
        roles = (("source", lambda w: as_source(batch, path, family, w, None)),
                 ("target", lambda w: as_read_only_target(batch, path, w, None)))
    elif family == "ods":
        roles = (("source", lambda w: as_unchecked_source(batch, path, w)),
                 ("target", lambda w: as_read_only_target(batch, path, w, path)))
    else:
        roles = (("source", lambda w: as_source(batch, path, family, w, view)),
                 ("target", lambda w: as_read_only_target(batch, path, w, view)))
    with tempfile.TemporaryDirectory(prefix="sweep-") as work:
        for role, fn in roles:
            sub = os.path.join(work, role)
            os.makedirs(sub)
            try:
                outcome, detail = fn(sub)
            except Exception as e:  # a fault of the sweep itself is shown, never hidden
                outcome, detail = "mismatch", "sweep error %s: %s" % (type(e).__name__, e)
            results.append((role, outcome, detail))
    return relpath, results


def read_accepted(path):
    accepted = {}
    if not path or not os.path.exists(path):
        return accepted
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            # path | role | outcome | reason
            fields = [x.strip() for x in line.split("|")]
            if len(fields) != 4 or fields[1] not in ("source", "target") or \
                    fields[2] not in OUTCOMES or not fields[3]:
                sys.exit("%s:%d: expected 'path | source/target | outcome | reason'" % (
                    path, number))
            accepted[(fields[0], fields[1])] = (fields[2], fields[3])
    return accepted


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--batch", required=True)
    parser.add_argument("--corpus", default=os.path.join(ROOT, "tests", "data", "corpus"))
    parser.add_argument("--accepted", default=os.path.join(FIXTURES, "accepted.txt"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only", default="")
    parser.add_argument("--soffice", action="store_true")
    args = parser.parse_args()

    files = []
    for folder, _dirs, names in os.walk(args.corpus):
        for name in names:
            if name.lower().endswith(WORKBOOK_NAMES + READ_ONLY_NAMES):
                rel = os.path.relpath(os.path.join(folder, name), args.corpus)
                if args.only in rel:
                    files.append(rel)
    files.sort()
    if not files:
        sys.exit("no workbooks in %s" % args.corpus)
    accepted = read_accepted(args.accepted)
    views_folder = tempfile.mkdtemp(prefix="sweep-views-")
    views = libreoffice_views(args.corpus, files, views_folder)

    counts = {}
    unexpected = []
    used = set()
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(sweep_one, os.path.abspath(args.batch), args.corpus, rel,
                               args.soffice, views.get(rel)) for rel in files]
        for future in futures:
            rel, results = future.result()
            for role, outcome, detail in results:
                shared_refusal = outcome == "refused" and "reader also refuses" in detail
                label = "refused (reader also refuses)" if shared_refusal else outcome
                note = ""
                if outcome != "ok" and not shared_refusal:
                    entry = accepted.get((rel, role))
                    if entry and entry[0] == outcome:
                        used.add((rel, role))
                        label += " (accepted)"
                        note = "  [accepted: %s]" % entry[1]
                    else:
                        unexpected.append((rel, role, outcome, detail))
                counts[label] = counts.get(label, 0) + 1
                print("%s %s: %s: %s%s" % (rel, role, outcome, detail, note), flush=True)

    shutil.rmtree(views_folder, ignore_errors=True)
    total = len(files) * 2
    print("\n%d files, %d runs:" % (len(files), total))
    for label in sorted(counts):
        print("  %-40s %5d  %5.1f %%" % (label, counts[label], 100.0 * counts[label] / total))
    if not args.only:
        for key in sorted(set(accepted) - used):
            if args.soffice or not accepted[key][1].startswith("--soffice only"):
                print("note: accepted but not seen any more: %s %s" % key)
    if unexpected:
        print("\n%d unexpected outcome(s):" % len(unexpected))
        for rel, role, outcome, detail in unexpected:
            print("  %s %s: %s: %s" % (rel, role, outcome, detail))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
