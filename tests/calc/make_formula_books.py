"""Writes the workbooks with formulas that the calculation tests open, as other programs write
them: openpyxl stores no result for a formula; XlsxWriter stores 0 and asks for a full
calculation on load. Usage: make_formula_books.py FOLDER"""
import sys

import openpyxl
import xlsxwriter

SOURCE = [
    ("A1", 1), ("B1", 2), ("C1", "=A1+B1"),
    ("A2", "x"), ("B2", "y"), ("C2", '=A2&B2'),
    ("C3", "=SUM(A1:B1)*2"), ("D3", '=IF(C1>2,"big","small")'),
    ("D1", '=GCD(4,6)'),
]


def main():
    folder = sys.argv[1]
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for ref, value in SOURCE:
        ws[ref] = value
    wb.save(folder + "/openpyxl-source.xlsx")

    book = xlsxwriter.Workbook(folder + "/xlsxwriter-source.xlsx")
    sheet = book.add_worksheet("Data")
    for ref, value in SOURCE:
        if isinstance(value, str) and value.startswith("="):
            sheet.write_formula(ref, value)
        else:
            sheet.write(ref, value)
    book.close()

    # A target: rows merge into 明细, 汇总 totals them.
    wb = openpyxl.Workbook()
    detail = wb.active
    detail.title = "明细"
    detail["A1"] = "金额"
    totals = wb.create_sheet("汇总")
    totals["A1"] = "=SUM(明细!A:A)"
    totals["B1"] = "=COUNTA(明细!A:A)"
    totals["C1"] = '=IF(A1>5,"over","under")'
    # Every kind of result: a boolean, an error once the rows are in, an empty text.
    totals["D1"] = "=A1>5"
    totals["E1"] = "=1/(B1-4)"
    totals["F1"] = '=IF(A1>5,"","x")'
    # One formula down a column, which .xls writers keep as a shared formula.
    for row in range(3, 7):
        totals["A%d" % row] = "=明细!A%d*2" % (row - 1)
    wb.save(folder + "/openpyxl-target.xlsx")


if __name__ == "__main__":
    main()
