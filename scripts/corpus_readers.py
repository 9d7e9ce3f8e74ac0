"""The corpus sweep's independent readers: which family a file is, the values xlrd, openpyxl or
LibreOffice read from it, and how a merged text compares with the value it came from."""

import datetime
import os
import re
import shutil
import subprocess
import tempfile
import warnings
import zipfile

import openpyxl
import xlrd
from openpyxl.utils.datetime import to_excel
from openpyxl.worksheet._reader import WorkSheetParser

SOURCE_ROWS = 60
SOURCE_COLUMNS = 20
# Serial 0 of the 1904 date system is serial 1462 of the 1900 one.
DAYS_1904 = 1462


class ReaderRefused(Exception):
    pass


# Templates and WPS Spreadsheets' names are workbooks of the same two families.
WORKBOOK_NAMES = (".xls", ".xlsx", ".xlsm", ".xlt", ".xltx", ".xltm", ".et", ".ett")
READ_ONLY_NAMES = (".xlsb", ".ods", ".csv", ".html")


def family_of(path):
    """xls or xlsx (by the content), or oldxls, xlsb, ods, csv, html: the formats that open but
    are not saved (Excel 2.x-4.0 files read through xlrd, the others through LibreOffice)."""
    with open(path, "rb") as f:
        head = f.read(8)
    if head.startswith(b"\xd0\xcf\x11\xe0"):
        return "xls"
    if head.startswith(b"PK\x03\x04"):
        try:
            with zipfile.ZipFile(path) as z:
                names = {n.lower() for n in z.namelist()}
                if "mimetype" in names and b"opendocument" in z.read("mimetype"):
                    return "ods"
                if "xl/workbook.bin" in names:
                    return "xlsb"
        except Exception:
            pass
        return "xlsx"
    # A BIFF stream without a compound file around it: BIFF5 and BIFF8 (BOF 0x0809) is read
    # and saved as an .xls; the BOF of BIFF2 to BIFF4 is an Excel 2.x-4.0 file, only read. xlrd
    # takes both.
    if len(head) >= 2 and head[0] == 0x09 and head[1] == 0x08:
        return "xls"
    if len(head) >= 2 and head[0] == 0x09 and head[1] in (0x00, 0x02, 0x04):
        return "oldxls"
    ext = os.path.splitext(path)[1].lower()
    if ext in (".csv", ".html"):
        return ext[1:]
    # Gnumeric's own format (gzip) and the like: what LibreOffice makes of it.
    if head.startswith(b"\x1f\x8b"):
        return "other"
    # Bytes of no known kind (LibreOffice's scrambled crash-test files): a workbook reader has
    # nothing to read in them; LibreOffice would import the bytes as text.
    return "binary"


def libreoffice_views(corpus, files, folder):
    """Each file of the read-only formats as LibreOffice reads it, saved as .xlsx: one LibreOffice
    run for each kind (a start costs seconds). CSV columns are imported as text, as the
    application takes every field."""
    views = {}
    if not shutil.which("soffice"):
        return views
    csv_columns = "/".join("%d/2" % c for c in range(1, SOURCE_COLUMNS + 1))
    # No .ods: LibreOffice recalculates an OpenDocument file on loading (NOW(), RAND() and the
    # like change), so its view is no check of the values the file holds.
    kinds = {"csv": "Text - txt - csv (StarCalc):44,34,76,1," + csv_columns,
             "html": "calc_HTML_WebQuery", "xlsb": "Calc MS Excel 2007 Binary", "other": None}
    for kind, infilter in kinds.items():
        staged = os.path.join(folder, kind)
        os.makedirs(staged)
        names = {}
        for index, rel in enumerate(files):
            path = os.path.join(corpus, rel)
            if family_of(path) != kind:
                continue
            name = "f%04d%s" % (index, os.path.splitext(rel)[1].lower())
            shutil.copy(path, os.path.join(staged, name))
            names[rel] = os.path.join(staged, "out", "f%04d.xlsx" % index)
        if not names:
            continue
        command = ["soffice", "-env:UserInstallation=file://" + os.path.join(folder, "profile"),
                   "--headless", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                   "--outdir", os.path.join(staged, "out")]
        if infilter:
            command.append("--infilter=" + infilter)
        try:
            subprocess.run(command + sorted(os.path.join(staged, n) for n in os.listdir(staged)
                                            if n != "out"),
                           capture_output=True, timeout=900)
        except subprocess.TimeoutExpired:
            pass
        for rel, out in names.items():
            if os.path.exists(out):
                views[rel] = out
    return views


# --- the independent readers: {sheet index: {(row, column): value}}, values as
# ("s", text), ("n", number), ("d", 1900-system serial), ("b", bool), ("e", error text)

def read_xls(path, first_sheet_only=False, rows=None, columns=None):
    try:
        book = xlrd.open_workbook(path, on_demand=True, logfile=open(os.devnull, "w"))
    except Exception as e:  # xlrd's own refusals are of many kinds
        raise ReaderRefused("xlrd: %s" % str(e).strip()[:200])
    sheets = []
    try:
        for index in range(book.nsheets):
            # xlrd loads an Excel 2.x-4.0 file's sheet as it opens it, whatever on_demand says:
            # sheet_by_index takes a loaded sheet or loads it.
            sheet = book.sheet_by_index(index)
            cells = {}
            for r in range(min(sheet.nrows, rows or sheet.nrows)):
                for c in range(min(sheet.ncols, columns or sheet.ncols)):
                    cell = sheet.cell(r, c)
                    value = None
                    if cell.ctype == xlrd.XL_CELL_TEXT:
                        value = ("s", cell.value) if cell.value != "" else None
                    elif cell.ctype == xlrd.XL_CELL_NUMBER:
                        value = ("n", cell.value)
                    elif cell.ctype == xlrd.XL_CELL_DATE:
                        serial = cell.value + (DAYS_1904 if book.datemode == 1 else 0)
                        value = ("d", serial)
                    elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                        value = ("b", bool(cell.value))
                    elif cell.ctype == xlrd.XL_CELL_ERROR:
                        value = ("e", xlrd.error_text_from_code.get(cell.value, "#?"))
                    if value is not None:
                        cells[(r + 1, c + 1)] = value
            sheets.append((sheet.name, cells))
            book.unload_sheet(index)
            if first_sheet_only:
                break
    except Exception as e:
        raise ReaderRefused("xlrd: %s" % str(e).strip()[:200])
    finally:
        book.release_resources()
    return sheets


def openpyxl_value(v, data_type):
    if v is None:
        return None
    if data_type == "e":
        return ("e", str(v))
    if isinstance(v, bool):
        return ("b", v)
    if isinstance(v, (int, float)):
        return ("n", float(v))
    if isinstance(v, datetime.datetime):
        return ("d", to_excel(v))
    if isinstance(v, datetime.date):
        return ("d", to_excel(v))
    if isinstance(v, datetime.time):
        return ("d", to_excel(v))
    if isinstance(v, datetime.timedelta):
        return ("d", v.total_seconds() / 86400.0)
    text = str(v)
    return ("s", text) if text != "" else None


def read_xlsx(path, first_sheet_only=False, rows=None, columns=None):
    # Read-only mode, and the cells the sheet holds as openpyxl's own parser gives them: a sheet
    # that names a far corner cell costs no more than its cells.
    try:
        # openpyxl goes by the file name's extension; the sweep goes by the content.
        with tempfile.TemporaryDirectory(prefix="sweep-named-") as named:
            if not path.lower().endswith((".xlsx", ".xlsm")):
                shutil.copy(path, os.path.join(named, "book.xlsx"))
                path = os.path.join(named, "book.xlsx")
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                book = openpyxl.load_workbook(path, read_only=True, data_only=True,
                                              keep_links=False)
                # Read-only mode reads the sheets lazily, from the file: keep it whole in memory.
    except Exception as e:
        raise ReaderRefused("openpyxl: %s: %s" % (type(e).__name__, str(e).strip()[:200]))
    sheets = []
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            for sheet in book.worksheets:
                cells = {}
                src = sheet._get_source()
                parser = WorkSheetParser(src, sheet._shared_strings, data_only=True,
                                         epoch=book.epoch, date_formats=book._date_formats)
                for _index, row in parser.parse():
                    for cell in row:
                        r, c = cell["row"], cell["column"]
                        if (rows and r > rows) or (columns and c > columns):
                            continue
                        value = openpyxl_value(cell["value"], cell["data_type"])
                        if value is not None:
                            cells[(r, c)] = value
                src.close()
                sheets.append((sheet.title, cells))
                if first_sheet_only:
                    break
    except Exception as e:
        raise ReaderRefused("openpyxl: %s: %s" % (type(e).__name__, str(e).strip()[:200]))
    finally:
        book.close()
    return sheets


def read(family, path, **kw):
    sheets = (read_xls if family == "xls" else read_xlsx)(path, **kw)
    if not sheets:
        raise ReaderRefused("%s finds no worksheet" % ("xlrd" if family == "xls" else "openpyxl"))
    return sheets


def soffice_convert(path, family, work):
    """A copy of the workbook as LibreOffice reads and writes it again, in the same family; for
    the files the reader refuses (left out when LibreOffice is not installed)."""
    if not shutil.which("soffice"):
        return None
    out = os.path.join(work, "lo-%d" % len(os.listdir(work)))
    os.makedirs(out)
    filt = "xls:MS Excel 97" if family == "xls" else "xlsx:Calc MS Excel 2007 XML"
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                        "--headless", "--convert-to", filt, "--outdir", out, path],
                       capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None
    name = os.path.splitext(os.path.basename(path))[0] + "." + family
    converted = os.path.join(out, name)
    return converted if os.path.exists(converted) else None


def read_or_libreoffice(family, path, work, **kw):
    """The reader's view, or LibreOffice's where the reader refuses: (sheets, note)."""
    try:
        return read(family, path, **kw), ""
    except ReaderRefused as e:
        converted = soffice_convert(path, family, work)
        if not converted:
            raise
        return read(family, converted, **kw), " (values through LibreOffice: %s)" % str(e)[:80]


# --- comparing a source value with what the merge made of it

NUMBER_TEXT = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?%?$")
DATE_TEXT = re.compile(r"^\d{1,4}[-/.]\d{1,2}([-/.]\d{1,4})?( \d{1,2}:\d{2}(:\d{2})?)?$|"
                       r"^\d{1,2}:\d{2}(:\d{2})?$")


def g15(x):
    return float("%.15g" % x)


def same_number(expected, got):
    if got == expected or got == g15(expected):
        return True
    # A currency-formatted cell goes as the Currency type, four decimals.
    if abs(round(expected, 4) - got) <= 1e-9 * max(1.0, abs(got)):
        return True
    return abs(got - expected) <= 1e-14 * max(1.0, abs(expected))


def matches(expected, got):
    """Whether the target value `got` is what the merge makes of the source value `expected`."""
    kind, value = expected
    if kind == "s":
        if got == ("s", value):
            return True
        # A text that the user's notation reads as a number or a date is stored as one.
        stripped = value.strip()
        if got and got[0] in ("n", "d") and (NUMBER_TEXT.match(stripped) or
                                             DATE_TEXT.match(stripped)):
            return True
        return False
    if kind == "n":
        return got is not None and got[0] in ("n", "d") and same_number(value, got[1])
    if kind == "d":
        # A date goes as a date, to the second.
        return got is not None and got[0] in ("n", "d") and abs(got[1] - value) <= 0.6 / 86400
    if kind == "b":
        return got == ("n", -1.0 if value else 0.0)
    return False


def show(value):
    if value is None:
        return "empty"
    kind, v = value
    if kind == "s":
        v = v if len(v) <= 40 else v[:37] + "..."
        return "%s%r" % (kind, v)
    return "%s:%r" % (kind, v)
