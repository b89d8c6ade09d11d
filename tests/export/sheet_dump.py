#!/usr/bin/python3
"""Prints what independent readers find in .xlsx and CSV files, one fact a line, in the line
format of xls_dump.py, so that the tests compare the three files of one page cell by cell.

  sheet_dump.py xlsx FILE        openpyxl's view of the first worksheet
  sheet_dump.py csv FILE SEP     Python's csv reader, cells split by SEP
"""
import csv
import io
import json
import sys

import openpyxl
from openpyxl.utils import column_index_from_string


def text(value):
    return json.dumps(value, ensure_ascii=False)


def colour(c):
    if c is None or c.type != "rgb" or c.rgb is None:
        return "auto"
    return str(c.rgb)[-6:].upper()


def side(s):
    return "%s:%s" % (s.style or "none", colour(s.color) if s.style else "-")


def xlsx(path):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    print("sheet %s %d %d" % (text(sheet.title), sheet.max_row, sheet.max_column))
    print("gridlines %d" % (1 if sheet.sheet_view.showGridLines in (None, True) else 0))
    for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=sheet.max_column):
        for cell in row:
            r, c = cell.row - 1, cell.column - 1
            v = cell.value
            if v is None:
                print("cell %d %d 6 \"\"" % (r, c))
            elif isinstance(v, bool):
                print("cell %d %d 4 %d" % (r, c, int(v)))
            elif isinstance(v, (int, float)):
                print("cell %d %d 2 %s" % (r, c, "%.17g" % v))
            elif isinstance(v, str):
                print("cell %d %d 1 %s" % (r, c, text(v)))
            else:
                print("cell %d %d 3 %s" % (r, c, text(str(v))))
            f, fill, a, b = cell.font, cell.fill, cell.alignment, cell.border
            print("style %d %d numfmt=%s font=%s|%g|%d|%d|%s|%d|%s fill=%s|%s align=%s|%s|%d border=%s,%s,%s,%s"
                  % (r, c, text(cell.number_format), f.name, f.sz or 0, int(bool(f.b)), int(bool(f.i)),
                     f.u or "none", int(bool(f.strike)), colour(f.color),
                     fill.fill_type or "none", colour(fill.fgColor) if fill.fill_type else "-",
                     a.horizontal or "general", a.vertical or "bottom", int(bool(a.wrap_text)),
                     side(b.left), side(b.right), side(b.top), side(b.bottom)))
    for rng in sheet.merged_cells.ranges:
        print("merge %d %d %d %d" % (rng.min_row - 1, rng.max_row, rng.min_col - 1, rng.max_col))
    for letter, dim in sheet.column_dimensions.items():
        if dim.width is None or not dim.customWidth:
            continue
        first = dim.min or column_index_from_string(letter)
        last = dim.max or first
        for c in range(first, last + 1):
            print("colwidth %d %d" % (c - 1, round(dim.width * 256)))
    for r, dim in sorted(sheet.row_dimensions.items()):
        if dim.height is not None:
            print("rowheight %d %d" % (r - 1, round(dim.height * 20)))


def csv_file(path, separator):
    with open(path, "rb") as f:
        data = f.read()
    print("bom %d" % (1 if data.startswith(b"\xef\xbb\xbf") else 0))
    rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline=""), delimiter=separator))
    # Every record ends with CR LF (a line break inside a quoted text is the text's own).
    print("crlf %d" % (1 if data.endswith(b"\r\n") and data.count(b"\r\n") == len(rows) else 0))
    width = max((len(r) for r in rows), default=0)
    print("sheet \"\" %d %d" % (len(rows), width))
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            print("cell %d %d %d %s" % (r, c, 1 if value else 6, text(value)))


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    if sys.argv[1] == "xlsx":
        xlsx(sys.argv[2])
    else:
        csv_file(sys.argv[2], sys.argv[3])
