#!/usr/bin/python3
"""Prints what two independent readers find in .xls files, one fact a line, for the tests
to compare with what they put in.

  xls_dump.py workbook FILE   olefile's view of the container, then xlrd's of the sheet
  xls_dump.py container FILE SIZE
                              olefile reads the Workbook stream and checks its bytes against
                              the test pattern byte(i) = (7 i + i // 4096) mod 256
"""
import json
import sys

import olefile
import xlrd


def colour(book, index):
    rgb = book.colour_map.get(index)
    return "auto" if rgb is None else "%02X%02X%02X" % rgb


def ole_facts(path):
    ole = olefile.OleFileIO(path)
    size = ole.get_size("Workbook")
    data = ole.openstream("Workbook").read()
    print("ole streams %s" % json.dumps(ole.listdir()))
    print("ole size %d read %d" % (size, len(data)))
    for kind, message in ole.parsing_issues:
        print("ole issue %s %s" % (kind.__name__, message))
    ole.close()
    return data


def workbook(path):
    ole_facts(path)
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    print("sheet %s %d %d" % (json.dumps(sheet.name, ensure_ascii=False), sheet.nrows, sheet.ncols))
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if isinstance(cell.value, float):
                value = "%.17g" % cell.value
            elif isinstance(cell.value, int):
                value = "%d" % cell.value
            else:
                value = json.dumps(cell.value, ensure_ascii=False)
            print("cell %d %d %d %s" % (r, c, cell.ctype, value))
            xf = book.xf_list[sheet.cell_xf_index(r, c)]
            font = book.font_list[xf.font_index]
            bg = xf.background
            b = xf.border
            print("style %d %d fmt=%d font=%s|%d|%d|%d|%d|%d|%s fill=%d|%s align=%d|%d|%d border=%d:%s,%d:%s,%d:%s,%d:%s"
                  % (r, c, xf.format_key, font.name, font.height, font.weight, font.italic,
                     font.underline_type, font.struck_out, colour(book, font.colour_index),
                     bg.fill_pattern, colour(book, bg.pattern_colour_index),
                     xf.alignment.hor_align, xf.alignment.vert_align, xf.alignment.text_wrapped,
                     b.left_line_style, colour(book, b.left_colour_index),
                     b.right_line_style, colour(book, b.right_colour_index),
                     b.top_line_style, colour(book, b.top_colour_index),
                     b.bottom_line_style, colour(book, b.bottom_colour_index)))
    for rlo, rhi, clo, chi in sheet.merged_cells:
        print("merge %d %d %d %d" % (rlo, rhi, clo, chi))
    for c, info in sorted(sheet.colinfo_map.items()):
        print("colwidth %d %d" % (c, info.width))
    for r, info in sorted(sheet.rowinfo_map.items()):
        print("rowheight %d %d" % (r, info.height))
    for name in book.name_obj_list:
        _, rlo, rhi, clo, chi = name.area2d()
        print("name %s %d %d %d %d" % (name.name, rlo, rhi, clo, chi))


def container(path, size):
    data = ole_facts(path)
    # Byte i of the pattern is (7 i + i // 4096) mod 256: each block of 4,096 bytes repeats
    # one 256-byte run shifted by the block's number.
    runs = {}
    ok = len(data) == size
    for start in range(0, len(data), 4096):
        k = (start // 4096) & 0xFF
        if k not in runs:
            runs[k] = bytes((7 * j + k) & 0xFF for j in range(256)) * 16
        chunk = data[start:start + 4096]
        if chunk != runs[k][:len(chunk)]:
            ok = False
            break
    print("pattern %s" % ("ok" if ok else "bad"))


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    if sys.argv[1] == "workbook":
        workbook(sys.argv[2])
    else:
        container(sys.argv[2], int(sys.argv[3]))
