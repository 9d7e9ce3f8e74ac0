"""The first ROWS rows of a workbook's first sheet read as text by openpyxl in read-only mode
(the way it reads a huge file), for the huge-source comparison.

    /usr/bin/python3 openpyxl_read_rows.py SOURCE.xlsx ROWS COLUMNS
"""
import sys

import openpyxl


def main():
    source, rows, columns = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    book = openpyxl.load_workbook(source, read_only=True)
    sheet = book.worksheets[0]
    texts = 0
    for row in sheet.iter_rows(min_row=1, max_row=rows, max_col=columns, values_only=True):
        texts += sum(1 for value in row if value is not None and str(value) != "")
    book.close()
    print(texts)


if __name__ == "__main__":
    main()
