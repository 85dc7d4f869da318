#!/usr/bin/env python3
"""Writes the demo production data under demodata/Export/XMLData/.

The data stands in for what the calculation program exports: a parts finder index
(production/partsfinder.xml) and one result file per production batch
(production/batches/<number>.xml). Everything here is invented: material names,
edge bands and parts. The output is deterministic, so running the script again
changes nothing unless the tables below change.

Usage: demodata/tools/generate_demodata.py [output XMLData folder]
"""

import os
import sys
from xml.sax.saxutils import escape, quoteattr

# Edge-band texts of several lengths. The picture writes each side's text on up to
# two lines of at most 300 pixels, splitting at spaces first, then at ";".
EDGE_OAK = "ABS 2/22 Dub Lesní Kamýk"
EDGE_OAK_THIN = "ABS 0,8/22 Dub Lesní Kamýk"
EDGE_OAK_LONG = "ABS 2/22 Dub Lesní Kamýk, lepeno PUR, zaoblení R2 na viditelných hranách"
EDGE_CODES = "K1201;K1202;K1203;K1204;K1205;K1206;K1207;K1208;K1209"
EDGE_WHITE = "ABS 1/23 Bílá Alpská"
EDGE_WALNUT = "Masiv Ořech Karamelový 5/26 broušeno, olejováno"
EDGE_STONE = "HPL 1/42 Kámen Písečný; postforming přední hrana"
EDGE_ASH = "ABS 2/22 Jasan Horský Šedý"
EDGE_ASH_CZECH = "Hrana ŽLUŤOUČKÁ ŘEZANÁ – šíře 23, tloušťka 1 mm, čelní strana"
EDGE_ANTHRACITE = "ABS 2/22 Antracit Hladký"

# A part: (id, name, RESULTX, RESULTY, ORIENTATIONXYN or None when the element is
# left out, edges (left, right, top, bottom), thicknesses (left, right, top, bottom)).
NO_EDGES = ("", "", "", "")


def part(part_id, name, x, y, orientation, edges=NO_EDGES, thicknesses=NO_EDGES):
    return dict(id=part_id, name=name, x=x, y=y, orientation=orientation,
                edges=edges, thicknesses=thicknesses)


BATCHES = [
    dict(number="24017", encoding="UTF-8", name="Kuchyň Novákovi", materials=[
        dict(id="1", name="Dub Lesní Kamýk 18 mm", grain=True, parts=[
            part("1", "Bok skříňky levý", "720", "560", "Y",
                 (EDGE_OAK_THIN, "", EDGE_OAK, EDGE_OAK), ("0,8", "", "2", "2")),
            part("2", "Dvířka horní", "716", "396", "Y",
                 (EDGE_OAK, EDGE_OAK, EDGE_OAK_LONG, EDGE_OAK_LONG), ("2", "2", "2", "2")),
            part("3", "Lišta soklová", "2000", "100", "X",
                 ("", "", EDGE_CODES, EDGE_OAK), ("", "", "2 / 0,8 / 0,4", "2")),
            part("4", "Lišta svislá", "100", "2000", "Y",
                 (EDGE_OAK, EDGE_CODES, "", ""), ("2", "2 / 0,8", "", "")),
            part("5", "Police", "800", "300", "x",
                 ("", "", EDGE_OAK_THIN, ""), ("", "", "0,8", "")),
            part("6", "Záda skříňky nad pračku", "1200", "600", "X"),
        ]),
        dict(id="2", name="Bílá Alpská 18 mm", grain=False, parts=[
            part("1", "Korpus dno", "564", "540", "N",
                 (EDGE_WHITE, EDGE_WHITE, EDGE_WHITE, ""), ("1", "1", "1", "")),
            part("2", "Korpus strop", "564", "540", "X",
                 ("", "", EDGE_WHITE, EDGE_WHITE), ("", "", "1", "1")),
            part("3", "Příčka", "496", "540", None,
                 ("", "", EDGE_WHITE, ""), ("", "", "1", "")),
        ]),
    ]),
    dict(number="24018", encoding="UTF-8", name="Obývací stěna Dvořákovi", materials=[
        dict(id="1", name="Ořech Karamelový 25 mm", grain=True, parts=[
            part("1", "Deska stolu", "1200.5", "600", "X",
                 (EDGE_WALNUT, EDGE_WALNUT, EDGE_WALNUT, EDGE_WALNUT), ("5", "5", "5", "5")),
            part("2", "Polička nástěnná", "1600", "250", "X",
                 ("", "", EDGE_WALNUT, ""), ("", "", "5", "")),
            part("3", "Sloupek", "300", "1800", "y",
                 (EDGE_WALNUT, EDGE_WALNUT, "", ""), ("5", "5", "", "")),
            part("4", "Víko", "450", "450", None,
                 (EDGE_WALNUT, "", "", ""), ("5", "", "", "")),
        ]),
        dict(id="3", name="Kámen Písečný 38 mm", grain=False, parts=[
            part("1", "Pracovní deska", "3000", "600", "N",
                 ("", "", "", EDGE_STONE), ("", "", "", "1")),
            part("2", "Ostrůvek", "1800", "900", "N",
                 (EDGE_STONE, EDGE_STONE, EDGE_STONE, EDGE_STONE), ("1", "1", "1", "1")),
        ]),
    ]),
    # Written in Windows-1250 with the encoding named in the XML declaration.
    dict(number="24021", encoding="windows-1250", name="Šatní skříň Kučerovi", materials=[
        dict(id="1", name="Jasan Horský Šedý 18 mm", grain=True, parts=[
            part("1", "Dveře posuvné", "2400", "800", "Y",
                 (EDGE_ASH_CZECH, EDGE_ASH_CZECH, EDGE_ASH, EDGE_ASH), ("1 mm", "1 mm", "2", "2")),
            part("2", "Bok", "2400", "600", "Y",
                 (EDGE_ASH, "", EDGE_ASH, EDGE_ASH), ("2", "", "2", "2")),
            part("3", "Půda", "1000", "600", "X",
                 ("", "", EDGE_ASH_CZECH, ""), ("", "", "1 mm", "")),
        ]),
        dict(id="2", name="Antracit Hladký 18 mm", grain=False, parts=[
            part("1", "Šuplík čelo", "996", "196", "X",
                 (EDGE_ANTHRACITE, EDGE_ANTHRACITE, EDGE_ANTHRACITE, EDGE_ANTHRACITE),
                 ("2", "2", "2", "2")),
            part("2", "Šuplík bok", "450", "150", "N"),
        ]),
    ]),
]


def barcode(batch_number, material_id, part_id):
    """Batch number, two digits of material and three of part: 2401701002."""
    return f"{batch_number}{int(material_id):02d}{int(part_id):03d}"


def value_element(name, text, indent):
    if text == "":
        return f"{indent}<{name}/>"
    return f"{indent}<{name}>{escape(text)}</{name}>"


def batch_part_lines(item):
    pad = " " * 8
    lines = [f'      <PART ID={quoteattr(item["id"])}>',
             value_element("NAME", item["name"], pad),
             value_element("RESULTX", item["x"], pad),
             value_element("RESULTY", item["y"], pad)]
    sides = ("LEFT", "RIGHT", "TOP", "BOTTOM")
    for side, text in zip(sides, item["edges"]):
        lines.append(value_element(f"{side}EDGES", text, pad))
    for side, text in zip(sides, item["thicknesses"]):
        lines.append(value_element(f"{side}EDGESTH", text, pad))
    if item["orientation"] is not None:
        lines.append(value_element("ORIENTATIONXYN", item["orientation"], pad))
    lines.append("      </PART>")
    return lines


def batch_file_text(batch):
    lines = [f'<?xml version="1.0" encoding="{batch["encoding"]}"?>',
             f'<PRODBATCH NUMBER={quoteattr(batch["number"])}>',
             value_element("NAME", batch["name"], "  ")]
    for material in batch["materials"]:
        lines.append(f'  <MAT ID={quoteattr(material["id"])}>')
        lines.append(value_element("NAME", material["name"], "    "))
        lines.append(value_element("HAVEORIENTATION", "1" if material["grain"] else "0", "    "))
        lines.append("    <PARTS>")
        for item in material["parts"]:
            lines.extend(batch_part_lines(item))
        lines.append("    </PARTS>")
        lines.append("  </MAT>")
    lines.append("</PRODBATCH>")
    return "\n".join(lines) + "\n"


def index_text():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<PARTSFINDER>"]
    for batch in BATCHES:
        lines.append(f'  <PRODBATCH NUMBER={quoteattr(batch["number"])}>')
        for material in batch["materials"]:
            lines.append(f'    <MAT ID={quoteattr(material["id"])}>')
            for item in material["parts"]:
                code = barcode(batch["number"], material["id"], item["id"])
                lines.append(f'      <PART ID={quoteattr(item["id"])} BC={quoteattr(code)}/>')
            lines.append("    </MAT>")
        lines.append("  </PRODBATCH>")
    lines.append("</PARTSFINDER>")
    return "\n".join(lines) + "\n"


def write(path, text, encoding):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(text.encode(encoding))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "Export", "XMLData")
    out = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else default_out)
    production = os.path.join(out, "production")
    write(os.path.join(production, "partsfinder.xml"), index_text(), "utf-8")
    for batch in BATCHES:
        path = os.path.join(production, "batches", batch["number"] + ".xml")
        write(path, batch_file_text(batch), batch["encoding"])
    print(f"Demo data written to {out}")


if __name__ == "__main__":
    main()
