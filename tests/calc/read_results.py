"""Prints, one a line, each cell of a workbook as openpyxl reads it: SHEET!CELL, the stored
result, and the formula. Usage: read_results.py FILE"""
import sys

import openpyxl

values = openpyxl.load_workbook(sys.argv[1], data_only=True)
formulas = openpyxl.load_workbook(sys.argv[1])
for ws in values.worksheets:
    for row in ws.iter_rows():
        for cell in row:
            formula = formulas[ws.title][cell.coordinate].value
            print("%s!%s %r %s" % (ws.title, cell.coordinate, cell.value,
                                   formula if isinstance(formula, str) and formula.startswith("=") else ""))
