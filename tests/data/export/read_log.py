#!/usr/bin/env python3
"""Reads a log file back with Python's csv module, as a spreadsheet user's script would.

Usage: read_log.py PATH SEPARATOR
Prints one JSON object: the field count of every row and how many rows are the header row.
"""
import csv
import json
import sys

path, separator = sys.argv[1], sys.argv[2]
with open(path, newline="", encoding="utf-8") as log:
    rows = list(csv.reader(log, delimiter=separator))
print(json.dumps({
    "fieldCounts": [len(row) for row in rows],
    "headerRows": sum(1 for row in rows if row and row[0] == "TimeStamp"),
    "timeStamps": [row[0] for row in rows if row and row[0] != "TimeStamp"],
}))
