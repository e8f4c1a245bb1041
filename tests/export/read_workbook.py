#!/usr/bin/env python3
"""Prints as JSON what a spreadsheet program shows of the first sheet of a workbook: values
with their types, fonts, fills, borders, alignment, number formats, column widths (as stored,
with the program's padding), row heights in points and whether grid lines are shown; and the
size of each part of the file unpacked."""
import json
import re
import sys
import zipfile

import openpyxl
from openpyxl.utils import get_column_letter


def colour(c):
    if c is None or c.type != "rgb":
        return None
    return c.rgb


# Texts as Excel and LibreOffice read them: an OOXML escape _xHHHH_ is the character of that
# code (_x005F_ an underscore), which openpyxl leaves as it stands.
ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def shown(value):
    if isinstance(value, str):
        return ESCAPE.sub(lambda match: chr(int(match.group(1), 16)), value)
    return value


def describe(cell):
    side = cell.border
    return {
        "value": shown(cell.value),
        "type": cell.data_type,
        "font": {"name": cell.font.name, "size": cell.font.sz, "bold": bool(cell.font.b), "color": colour(cell.font.color)},
        "fill": {"pattern": cell.fill.fill_type, "color": colour(cell.fill.fgColor) if cell.fill.fill_type else None},
        "border": [side.left.style, side.right.style, side.top.style, side.bottom.style],
        "align": cell.alignment.horizontal,
        "format": cell.number_format,
    }


def main(path):
    # Opened as a stream: the reader goes by content, whatever the name ends in.
    with open(path, "rb") as stream:
        book = openpyxl.load_workbook(stream)
    sheet = book.worksheets[0]
    cells = {}
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None or cell.has_style:
                cells[cell.coordinate] = describe(cell)
    widths = {}
    for col in range(1, sheet.max_column + 2):
        letter = get_column_letter(col)
        dim = sheet.column_dimensions.get(letter)
        widths[letter] = dim.width if dim is not None and dim.customWidth else None
    # A row without a height of its own is as high as the sheet's default row.
    heights = {}
    for row in range(1, sheet.max_row + 2):
        dim = sheet.row_dimensions.get(row)
        height = dim.height if dim is not None else None
        heights[str(row)] = height if height is not None else sheet.sheet_format.defaultRowHeight
    print(json.dumps({
        "sheets": book.sheetnames,
        "gridlines": sheet.sheet_view.showGridLines is not False,
        "maxRow": sheet.max_row,
        "maxColumn": sheet.max_column,
        "widths": widths,
        "heights": heights,
        "cells": cells,
        "parts": {part.filename: part.file_size for part in zipfile.ZipFile(path).infolist()},
    }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
