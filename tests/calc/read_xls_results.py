"""Prints, one a line, each cell of an .xls workbook as xlrd reads it (formula cells give their
stored result): SHEET!CELL, the kind and the value. Usage: read_xls_results.py FILE"""
import sys

import xlrd

KINDS = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_DATE: "number", xlrd.XL_CELL_BOOLEAN: "boolean",
         xlrd.XL_CELL_ERROR: "error", xlrd.XL_CELL_BLANK: "blank"}

book = xlrd.open_workbook(sys.argv[1])
for sheet in book.sheets():
    for row in range(sheet.nrows):
        for col in range(sheet.ncols):
            cell = sheet.cell(row, col)
            value = cell.value
            if cell.ctype == xlrd.XL_CELL_BOOLEAN:
                value = bool(value)
            elif cell.ctype == xlrd.XL_CELL_ERROR:
                value = xlrd.error_text_from_code.get(value, value)
            print("%s!%s %s %r" % (sheet.name, xlrd.cellname(row, col), KINDS[cell.ctype], value))
