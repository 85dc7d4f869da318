#!/usr/bin/env python3
"""Writes a synthetic XML data directory for the benchmarks: a parts finder index with
the given number of parts and one batch file per batch (materials of 50 parts each, batches
of 500 parts, or of as many as the third argument says)."""
import os
import sys

PARTS_PER_MAT = 50
MATS_PER_BATCH = 10  # batches of 500 parts, as a production batch holds


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: generate_production.py <parts> <xml data dir> [parts per batch]")
    parts, out = int(sys.argv[1]), sys.argv[2]
    mats_per_batch = MATS_PER_BATCH if len(sys.argv) == 3 else max(1, int(sys.argv[3]) // PARTS_PER_MAT)
    os.makedirs(os.path.join(out, "production", "batches"), exist_ok=True)
    batches = max(1, -(-parts // (PARTS_PER_MAT * mats_per_batch)))
    written = 0
    with open(os.path.join(out, "production", "partsfinder.xml"), "w", encoding="utf-8") as index:
        index.write('<?xml version="1.0" encoding="UTF-8"?>\n<PARTSFINDER>\n')
        for b in range(batches):
            number = f"B{b:05d}"
            index.write(f'  <PRODBATCH NUMBER="{number}">\n')
            batch = ['<?xml version="1.0" encoding="UTF-8"?>\n<BATCH>\n']
            for m in range(mats_per_batch):
                if written >= parts:
                    break
                index.write(f'    <MAT ID="{m + 1}">\n')
                batch.append(f'  <MAT ID="{m + 1}"><HAVEORIENTATION>{m % 2}</HAVEORIENTATION><PARTS>\n')
                for p in range(PARTS_PER_MAT):
                    if written >= parts:
                        break
                    written += 1
                    index.write(f'      <PART ID="{p + 1}" BC="BC{written:08d}"/>\n')
                    batch.append(
                        f'    <PART ID="{p + 1}"><RESULTX>{600 + p * 10}</RESULTX><RESULTY>{300 + m}</RESULTY>'
                        f'<TOPEDGES>ABS 2 mm dub; ABS 0,5 mm</TOPEDGES><BOTTOMEDGES>ABS 2 mm dub</BOTTOMEDGES>'
                        f'<LEFTEDGES>PVC 1 mm</LEFTEDGES><RIGHTEDGES></RIGHTEDGES>'
                        f'<TOPEDGESTH>2</TOPEDGESTH><BOTTOMEDGESTH>2</BOTTOMEDGESTH>'
                        f'<LEFTEDGESTH>1</LEFTEDGESTH><RIGHTEDGESTH></RIGHTEDGESTH>'
                        f'<ORIENTATIONXYN>X</ORIENTATIONXYN></PART>\n')
                index.write('    </MAT>\n')
                batch.append('  </PARTS></MAT>\n')
            batch.append('</BATCH>\n')
            with open(os.path.join(out, "production", "batches", number + ".xml"), "w", encoding="utf-8") as f:
                f.write("".join(batch))
            index.write('  </PRODBATCH>\n')
        index.write('</PARTSFINDER>\n')
    # The last part listed: the look-up has to walk the whole index to find it.
    print(f"BC{written:08d}")


if __name__ == "__main__":
    main()
