#!/usr/bin/env python3
"""Writes assets/styles/s57types.txt, the S-57 object class names the object
query shows behind each found feature.

Source: the S-57 object catalogue as Debian's gdal-data ships it
(/usr/share/gdal/s57objectclasses.csv: code, class name, acronym, ...), plus
three classes of the Inland ENC extension that the chart data uses and the
catalogue lacks.

Layout: a header line of three comma-separated fields, then one record of
three lines per class: the acronym, the class name and the numeric code.

    tools/s57types/make_s57types.py [s57objectclasses.csv] > assets/styles/s57types.txt
"""
import csv
import sys

INLAND = [
    # acronym, name (no catalogue code of ours: the line is left empty)
    ("BCNWTW", "Beacon, waterway"),
    ("BOYWTW", "Buoy, waterway"),
    ("NOTMRK", "Notice mark"),
]


# Catalogue names (by class code) shown in other words in the object query.
RENAMED = {
    "21484": "Completeness of the data",
}


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/gdal/s57objectclasses.csv"
    rows = []
    with open(path, newline="", encoding="latin-1") as f:
        for row in csv.DictReader(f):
            code, name, acronym = row["Code"].strip(), row["ObjectClass"].strip(), row["Acronym"].strip()
            if not acronym or not code.isdigit():
                continue
            rows.append((acronym, RENAMED.get(code, name), code))
    if len(rows) < 150:
        sys.exit("make_s57types: %s holds only %d classes" % (path, len(rows)))
    known = {a for a, _, _ in rows}
    out = sys.stdout
    out.write("Acronym,ObjectClass,Code\n")
    for acronym, name, code in rows:
        out.write("%s\n%s\n%s\n" % (acronym, name, code))
    for acronym, name in INLAND:
        if acronym not in known:
            out.write("%s\n%s\n\n" % (acronym, name))


if __name__ == "__main__":
    main()
