#!/usr/bin/env python3
"""Writes an exchange folder for PrintReportDinamico with ROWS rows: the example's
report.json and logo, and its Consulta.xml with its rows repeated (each copy with its own
protocol number) until there are ROWS of them.

    bench/gen_dynamic_rows.py ROWS FOLDER
"""
import os
import re
import shutil
import sys

rows, folder = int(sys.argv[1]), sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
example = os.path.join(here, "..", "examples", "dinamico")
os.makedirs(folder, exist_ok=True)
for name in ("report.json", "logo"):
    shutil.copy(os.path.join(example, name), os.path.join(folder, name))
packet = open(os.path.join(example, "Consulta.xml"), encoding="utf-8").read()
head, rest = packet.split("<ROWDATA>", 1)
body, tail = rest.split("</ROWDATA>", 1)
samples = re.findall(r"<ROW [^>]*/>", body)
with open(os.path.join(folder, "Consulta.xml"), "w", encoding="utf-8") as out:
    out.write(head + "<ROWDATA>\n")
    for i in range(rows):
        row = samples[i % len(samples)]
        out.write(re.sub(r'protocolo="[^"]*"', 'protocolo="%010d"' % i, row, count=1) + "\n")
    out.write("</ROWDATA>" + tail)
