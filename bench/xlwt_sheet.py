#!/usr/bin/python3
"""Writes the benchmark's subject page with xlwt and prints the seconds it took, from
creating the workbook to the end of saving it: 10,000 records × 13 columns under a band row
and a column header row, the same values, merges, sizes and styles as bench_xls writes."""
import sys
import time

import xlwt

RECORDS = 10000
COLS = 13
HEADER_ROWS = 2
TITLES = ["Назва закладу", "Тип", "Учасників", "100-123", "124-135", "136-150", "151-160",
          "161-170", "171-180", "181-185", "186-190", "191-195", "196-200"]


def name(r):
    text = "Загальноосвітня школа І-ІІІ ступенів № " + chr(ord("0") + r % 10)
    text = text[:40].ljust(40)
    return text[:39] + chr(ord("А") + r % 32)


def percent(r, k):
    return ((r * 7 + k * 13) % 1000) / 100.0


def colour(book, index, rgb):
    book.set_colour_RGB(index, *rgb)
    return index


def style(book, align, fill_index, bold, wrap=True):
    s = xlwt.XFStyle()
    s.font.name = "Tahoma"
    s.font.height = 160
    s.font.bold = bold
    s.alignment.horz = align
    s.alignment.vert = xlwt.Alignment.VERT_TOP
    s.alignment.wrap = 1 if wrap else 0
    for side in ("left", "right", "top", "bottom"):
        setattr(s.borders, side, xlwt.Borders.THIN)
        setattr(s.borders, side + "_colour", 0x3F)
    if fill_index is not None:
        s.pattern.pattern = xlwt.Pattern.SOLID_PATTERN
        s.pattern.pattern_fore_colour = fill_index
    return s


def write(path):
    start = time.perf_counter()
    book = xlwt.Workbook(encoding="utf-8")
    grey = colour(book, 0x3F, (0xA0, 0xA0, 0xA0))
    header_fill = colour(book, 0x3E, (0xD4, 0xD0, 0xC8))
    total_fill = colour(book, 0x3D, (0xC8, 0xD0, 0xD4))
    del grey
    band_fills = [colour(book, 0x3C - k, (0xFF, 0xF0 - 8 * k, 0xE0 + 3 * k)) for k in range(10)]

    default = style(book, xlwt.Alignment.HORZ_CENTER, None, False)
    band = style(book, xlwt.Alignment.HORZ_CENTER, header_fill, True)
    total = style(book, xlwt.Alignment.HORZ_CENTER, total_fill, True)
    headers = [style(book, xlwt.Alignment.HORZ_LEFT if c < 2 else xlwt.Alignment.HORZ_CENTER,
                     total_fill if c == 2 else header_fill, False) for c in range(COLS)]
    contents = [style(book, [xlwt.Alignment.HORZ_LEFT, xlwt.Alignment.HORZ_CENTER][c] if c < 2 else xlwt.Alignment.HORZ_RIGHT,
                      None if c < 3 else band_fills[c - 3], False, wrap=c < 2) for c in range(COLS)]
    del default

    sheet = book.add_sheet("page")
    for c in range(COLS):
        sheet.col(c).width = round((260 if c == 0 else 90 if c == 1 else 55) * 36.6)
    for r, px in ((0, 21), (1, 34)):
        sheet.row(r).height_mismatch = True
        sheet.row(r).height = round(px * 20 / 1.325)

    sheet.write_merge(0, 0, 0, 1, "Заклад", band)
    sheet.write(0, 2, "Всього", total)
    sheet.write_merge(0, 0, 3, 12, "Кількість учасників, що набрали бали, %", band)
    for c in range(COLS):
        sheet.write(1, c, TITLES[c], headers[c])
    for r in range(RECORDS):
        row = sheet.row(HEADER_ROWS + r)
        row.write(0, name(r), contents[0])
        row.write(1, "ЗНЗ І-ІІІ ст." if r % 3 else "Гімназія", contents[1])
        row.write(2, 10 + r % 500, contents[2])
        for k in range(10):
            row.write(3 + k, percent(r, k), contents[3 + k])
    book.save(path)
    return time.perf_counter() - start


if __name__ == "__main__":
    print("%.6f" % write(sys.argv[1]))
