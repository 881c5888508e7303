#!/usr/bin/env python3
"""Writes a firmware catalogue of N series, one entry each, for measuring the CLI's library
status end to end (README, "Catalogue merge"). Usage: make_catalogue.py N OUT.xml"""
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_catalogue.py N OUT.xml")
    count = int(sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<Firmwares>\n')
        for i in range(count):
            out.write(
                f'<Firmware Series="QC-{i:06d} Series" Model="QC-{i:06d}" HWVer="V1" '
                f'FWVer="2.{i % 50}.0" Filename="qc{i:06d}.bin" '
                f'MD5="0123456789abcdef0123456789abcdef" Size="{1000000 + i}"/>\n')
        out.write("</Firmwares>\n")


if __name__ == "__main__":
    main()
