#!/usr/bin/python3
"""Reads the columns of an open-data file that the import needs with pandas, as a data
analyst would, and prints the seconds read_csv took, in CPU time and in real time (the
interpreter's start and pandas's import are not counted): pandas_read.py FILE ENCODING."""
import sys
import time

import pandas

SCHOOL = ["EONAME", "EOTYPENAME", "EORegName", "EOAreaName", "EOTerName", "REGTYPENAME", "OUTID"]
PREFIXES = ["Ukr", "hist", "math", "phys", "chem", "bio", "geo", "eng", "fra", "deu", "spa", "rus"]


def main():
    path, encoding = sys.argv[1], sys.argv[2]
    with open(path, encoding=encoding) as f:
        header = [name.strip('"') for name in f.readline().rstrip("\r\n").split(";")]
    wanted = {name.lower() for name in SCHOOL}
    for p in PREFIXES:
        wanted |= {(p + "TestStatus").lower(), (p + "Ball100").lower()}
    columns = [name for name in header if name.lower() in wanted]
    start, cpu = time.perf_counter(), time.process_time()
    frame = pandas.read_csv(path, sep=";", encoding=encoding, usecols=columns, decimal=",",
                            na_values=["null"], low_memory=False)
    cpu, seconds = time.process_time() - cpu, time.perf_counter() - start
    print(f"{cpu:.6f} {seconds:.6f} {len(frame)} {len(frame.columns)}")


main()
