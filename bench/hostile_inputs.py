#!/usr/bin/env python3
"""Hostile production data against a copy of the headless server: for each input, one
request, the server's CPU time for it (from /proc), its peak resident memory and the
answer. Prints a Markdown table. Each input gets a server of its own; a request that takes
longer than the time limit is cut off and the server killed.

usage: hostile_inputs.py <zivazu executable> [time limit in seconds, default 30]"""
import gzip
import lzma
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def index_xml(parts, dtd=""):
    """An index of one batch B1, material 1, with the given PART elements (texts)."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n' + dtd + "<PARTSFINDER><PRODBATCH NUMBER=\"B1\"><MAT ID=\"1\">"
            + "".join(parts) + "</MAT></PRODBATCH></PARTSFINDER>\n")


PLAIN_INDEX = index_xml(['<PART ID="1" BC="BC1"/>', '<PART ID="2" BC="BC2"/>'])


def batch_xml(top_edges):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<BATCH><MAT ID="1"><HAVEORIENTATION>1</HAVEORIENTATION>'
            '<PARTS><PART ID="1"><RESULTX>1200</RESULTX><RESULTY>600</RESULTY><TOPEDGES>' + top_edges +
            '</TOPEDGES><TOPEDGESTH>2</TOPEDGESTH><ORIENTATIONXYN>X</ORIENTATIONXYN></PART></PARTS></MAT></BATCH>\n')


def entity_index(references):
    """A 10 KB internal entity, made of a thousand references to a 10-character one, used
    `references` times in the BC attributes of earlier parts, five to a part."""
    per_part = 5
    parts = []
    for n in range(0, references, per_part):
        parts.append('<PART ID="e%d" BC="%s"/>' % (n, "&e;" * min(per_part, references - n)))
    parts.append('<PART ID="1" BC="BC1"/>')
    dtd = '<!DOCTYPE PARTSFINDER [<!ENTITY a "xxxxxxxxxx"><!ENTITY e "%s">]>\n' % ("&a;" * 1000)
    return index_xml(parts, dtd)


def attributes_index(count):
    attributes = " ".join('a%d=""' % i for i in range(count))
    return index_xml(['<PART ID="0" %s/>' % attributes, '<PART ID="1" BC="BC1"/>'])


def compressed(packer, size):
    """An index of `size` bytes once inflated: parts that match nothing, then the part BC1."""
    filler = b'<PART ID="0" BC="0"/>'
    head = b'<?xml version="1.0" encoding="UTF-8"?>\n<PARTSFINDER><PRODBATCH NUMBER="B1"><MAT ID="1">'
    tail = b'<PART ID="1" BC="BC1"/></MAT></PRODBATCH></PARTSFINDER>\n'
    return packer(head + filler * ((size - len(head) - len(tail)) // len(filler)) + tail)


def combining(count):
    return "A" + "\u0301" * count


CASES = [
    # name, files (relative path -> bytes or a callable making them), request
    ("ordinary look-up page", {"production/partsfinder.xml": PLAIN_INDEX}, "/page.htm?PartBC=BC1"),
    ("ordinary part picture", {"production/partsfinder.xml": PLAIN_INDEX,
                               "production/batches/B1.xml": batch_xml("ABS 2 mm dub; ABS 0,5 mm")},
     "/production/partscheme.png?PartBC=BC1"),
    ("edge text of 8,000 characters", {"production/partsfinder.xml": PLAIN_INDEX,
                                       "production/batches/B1.xml": batch_xml("W" * 8000)},
     "/production/partscheme.png?PartBC=BC1"),
    ("edge text of 100,000 characters", {"production/partsfinder.xml": PLAIN_INDEX,
                                         "production/batches/B1.xml": batch_xml("Wi " * 33334)},
     "/production/partscheme.png?PartBC=BC1"),
    ("edge text of 9,000 combining marks", {"production/partsfinder.xml": PLAIN_INDEX,
                                            "production/batches/B1.xml": batch_xml("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW" + combining(9000))},
     "/production/partscheme.png?PartBC=BC1"),
    ("entity: 40 MB expansion", {"production/partsfinder.xml": entity_index(4000)}, "/page.htm?PartBC=BC1"),
    ("entity: 2 GB expansion", {"production/partsfinder.xml": entity_index(200000)}, "/page.htm?PartBC=BC1"),
    ("element with 30,000 attributes", {"production/partsfinder.xml": attributes_index(30000)},
     "/page.htm?PartBC=BC1"),
    ("gzip index, 512 MB inflated", {"production/partsfinder.xml": lambda: compressed(gzip.compress, 512 << 20)},
     "/page.htm?PartBC=BC1"),
    ("xz index, 512 MB inflated", {"production/partsfinder.xml": lambda: compressed(lambda b: lzma.compress(b, preset=0), 512 << 20)},
     "/page.htm?PartBC=BC1"),
    ("FIFO as the index", {"production/partsfinder.xml": "FIFO"}, "/page.htm?PartBC=BC1"),
]

PAGE = "part=<%brnr=PartID%> batch=<%brnr=BatchNumber%>"


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def request(port, target, limit):
    with socket.create_connection(("127.0.0.1", port), timeout=limit) as connection:
        connection.sendall(("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % target).encode())
        reply = b""
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            reply += chunk
    head, _, body = reply.partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0].decode(), body


def run_case(executable, name, files, target, limit):
    work = tempfile.mkdtemp(prefix="zivazu-hostile.")
    try:
        shutil.copy(executable, os.path.join(work, "zivazu"))
        web, data = os.path.join(work, "web"), os.path.join(work, "data")
        os.makedirs(web)
        with open(os.path.join(web, "page.htm"), "w") as page:
            page.write(PAGE)
        for path, content in files.items():
            full = os.path.join(data, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if content == "FIFO":
                os.mkfifo(full)
                continue
            if callable(content):
                content = content()
            with open(full, "wb") as out:
                out.write(content.encode() if isinstance(content, str) else content)
        with open(os.path.join(work, "zivazu.ini"), "w") as ini:
            ini.write("[Server]\nPort=0\nIP=127.0.0.1\nWWWRootDir=%s/\nXMLDataDir=%s/\n" % (web, data))
        server = subprocess.Popen([os.path.join(work, "zivazu"), "--headless"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            address = server.stdout.readline().strip()
            port = int(address.rsplit(":", 1)[1])
            with open("/proc/%d/clear_refs" % server.pid, "w") as refs:
                refs.write("5")
            cpu_before, started = cpu_seconds(server.pid), time.monotonic()
            try:
                status, body = request(port, target, limit)
            except socket.timeout:
                status, body = "no answer within %d s" % limit, b""
            wall = time.monotonic() - started
            cpu = cpu_seconds(server.pid) - cpu_before
            peak = status_kb(server.pid, "VmHWM")
            shown = body[:40].decode("latin-1").replace("\r\n", " ") if status.endswith("OK") and b"PNG" not in body[:8] else ""
            return name, wall, cpu, peak, (status + " " + shown).strip()
        finally:
            server.send_signal(signal.SIGKILL)
            server.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    executable = os.path.abspath(sys.argv[1])
    limit = int(sys.argv[2]) if len(sys.argv) == 3 else 30
    only = os.environ.get("ONLY")
    print("| input | wall s | server CPU s | peak resident MB | answer |")
    print("|---|---|---|---|---|")
    for name, files, target in CASES:
        if only and only not in name:
            continue
        name, wall, cpu, peak, answer = run_case(executable, name, files, target, limit)
        print("| %s | %.2f | %.2f | %.0f | %s |" % (name, wall, cpu, peak / 1024, answer), flush=True)


if __name__ == "__main__":
    main()
