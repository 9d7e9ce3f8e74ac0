"""The merge done with openpyxl (target) and xlrd (.xls sources): every source's first sheet,
rows 1..ROWS and columns 1..COLUMNS read as text, appended below the target's first sheet from
row 2 on, the target saved in place.

    /usr/bin/python3 openpyxl_merge.py TARGET.xlsx LIST_FILE ROWS COLUMNS
"""
import sys

import openpyxl
import xlrd


def main():
    target, list_file, rows, columns = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    with open(list_file, encoding="utf-8") as f:
        sources = [line for line in f.read().split("\n") if line]
    book = openpyxl.load_workbook(target)
    sheet = book.worksheets[0]
    cursor = 2
    for path in sources:
        source = xlrd.open_workbook(path, on_demand=True).sheet_by_index(0)
        for r in range(min(rows, source.nrows)):
            values = source.row_values(r, 0, min(columns, source.ncols))
            for c, value in enumerate(values):
                sheet.cell(row=cursor + r, column=c + 1, value=str(value))
        cursor += rows
    book.save(target)


if __name__ == "__main__":
    main()
