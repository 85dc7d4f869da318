#!/usr/bin/python3
"""Soak run of the headless server on loopback.

Copies the executable and its web root into a temporary folder, writes its zivazu.ini
(127.0.0.1, a free port, a generated XML data directory), starts it with --headless and,
for the given time, drives it from a few threads with a mixed load:

  - ordinary GETs: static files (150 KB, 3 MB and the web root's own), look-ups by barcode
    (found and unknown) and by ids, a look-up sent as a form, /XMLDATA/ files, part
    pictures, missing files, HEAD;
  - clients that leave after the first bytes of an answer (close, or reset with
    SO_LINGER 0) or before it;
  - slow readers with a small receive buffer: brisk ones (16 KB/s) that must get the whole
    file, and very slow ones (256 B/s) that give up after half a minute or are cut off;
  - a writer that switches the index and one batch file between two versions every few
    seconds, in turn by rename over the file and by a rewrite in place;
  - malformed requests (garbage, oversized heads, other methods, truncated requests),
    which must get a 4xx answer or a close, never a hang;
  - now and then a burst that goes past the 5 connections the server admits.

Every answer is checked against what the files and the look-up must give; an answer that
overlapped a data rewrite may come from either version (and, for a rewrite in place, from
a file caught half written). A connection closed without a byte while the server runs
counts as turned away; requests cut off by the server's death count as lost. The
server's death is reported with its exit status and the server restarted. Each minute
prints requests, outcomes, deaths, resident memory and descriptors (from /proc); the
exit status is 1 when there were wrong answers or deaths, or the server did not stop
cleanly at the end.

usage: bench/soak.py [--minutes N] [--exe build/bin/zivazu] [--keep]
"""
import argparse
import collections
import hashlib
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST = "127.0.0.1"

INDEX = "production/partsfinder.xml"
CHANGED_BATCH = "B00001"  # the batch whose file and index entries the writer switches
STABLE_BATCH = "B00000"
CHANGED_FILE = "production/batches/%s.xml" % CHANGED_BATCH
STABLE_FILE = "production/batches/%s.xml" % STABLE_BATCH

SMALL = "/soak/small.bin"
LARGE = "/soak/large.bin"
PAGE = "/soak/part.htm"
SMALL_SIZE = 150 * 1024
LARGE_SIZE = 3 * 1024 * 1024
PICTURE_SIDE = 420

# The look-up page: each line of it comes back ended with CR LF.
PAGE_TEMPLATE = ("part=<%brnr=PartID%> mat=<%brnr=MatID%> batch=<%brnr=BatchNumber%> bc=<%brnr=PartBC%>\n"
                 "prev=<%brnr=PrevPartID%> next=<%brnr=NextPartID%>\n"
                 "x=<%brnr=PART.RESULTX%> y=<%brnr=PART.RESULTY%> o=<%brnr=MAT.HAVEORIENTATION%>\n")
PAGE_FIELDS = ("part", "mat", "batch", "bc", "prev", "next", "x", "y", "o")
PAGE_PATTERN = re.compile(rb"part=(\w*) mat=(\w*) batch=(\w*) bc=(\w*)\r\nprev=(\w*) next=(\w*)\r\n"
                          rb"x=(\w*) y=(\w*) o=(\w*)\r\n")
# Request parameters the page shows back as they were sent, when they are not empty.
ECHOED = {"part": "PartID", "mat": "MatID", "batch": "BatchNumber", "bc": "PartBC"}

HEAD_LIMIT = 64 * 1024
REQUEST_TIMEOUT = 30.0     # an ordinary answer that has not ended by then hangs
MALFORMED_TIMEOUT = 15.0   # a malformed request must be answered or closed by then
HELD_TIMEOUT = 25.0        # a request head that never ends: the server gives a head 10 s
BRISK_RATE, BRISK_TICK = 8 * 1024, 0.5       # 16 KB/s: must get the whole answer
CRAWL_RATE, CRAWL_TICK = 256, 1.0            # 256 B/s: may be cut off by the server
CRAWL_GIVE_UP = (25.0, 40.0)
SMALL_RCVBUF = 4096
MAX_WRONG_SHOWN = 25
MAX_DEATHS_SHOWN = 3


def log(text):
    print(text, flush=True)


# ---------------------------------------------------------------------------------------
# Production data: two versions and what a look-up finds in each

class Generation:
    """One version of the XML data: the bytes of its files and what the look-up page and
    the picture must show for it."""

    def __init__(self, name, files):
        self.name = name
        self.files = files  # relative path -> bytes
        self.by_barcode = {}  # barcode -> (batch, mat, part)
        self.barcode_of = {}  # (batch, mat, part) -> barcode
        self.neighbours = {}  # (batch, mat, part) -> (previous part id, next part id)
        self.first_part = {}  # (batch, mat) -> part id
        self.part_values = {}  # (batch, mat, part) -> (RESULTX, RESULTY)
        self.orientation = {}  # (batch, mat) -> HAVEORIENTATION
        root = ET.fromstring(files[INDEX])
        for batch in root.iter("PRODBATCH"):
            number = batch.get("NUMBER")
            for mat in batch.findall("MAT"):
                ids = [part.get("ID") for part in mat.findall("PART")]
                barcodes = [part.get("BC") for part in mat.findall("PART")]
                self.first_part[(number, mat.get("ID"))] = ids[0]
                for i, (part, barcode) in enumerate(zip(ids, barcodes)):
                    key = (number, mat.get("ID"), part)
                    self.by_barcode[barcode] = key
                    self.barcode_of[key] = barcode
                    self.neighbours[key] = (ids[i - 1] if i > 0 else "", ids[i + 1] if i + 1 < len(ids) else "")
        for path, data in files.items():
            if not path.startswith("production/batches/"):
                continue
            number = os.path.basename(path)[:-len(".xml")]
            for mat in ET.fromstring(data).findall("MAT"):
                self.orientation[(number, mat.get("ID"))] = mat.findtext("HAVEORIENTATION") or ""
                for part in mat.find("PARTS").findall("PART"):
                    self.part_values[(number, mat.get("ID"), part.get("ID"))] = (
                        part.findtext("RESULTX") or "", part.findtext("RESULTY") or "")

    def locate(self, params):
        """The part the page's look-up finds in this index, or None."""
        if params.get("PartBC"):
            return self.by_barcode.get(params["PartBC"])
        batch, mat, part = params.get("BatchNumber", ""), params.get("MatID", ""), params.get("PartID", "")
        if not batch or not mat:
            return None
        key = (batch, mat, part or self.first_part.get((batch, mat), ""))
        return key if key in self.neighbours else None


def page_fields(params, index, batches):
    """The fields of the look-up page with the index of one version and the batch files of
    one version (the two are read one after the other and may differ)."""
    key = index.locate(params)
    ids = {"part": key[2] if key else "", "mat": key[1] if key else "", "batch": key[0] if key else "",
           "bc": index.barcode_of[key] if key else ""}
    for field, name in ECHOED.items():
        if params.get(name):
            ids[field] = params[name]
    prev, next_ = index.neighbours[key] if key else ("", "")
    x, y = batches.part_values.get((ids["batch"], ids["mat"], ids["part"]), ("", ""))
    return {**ids, "prev": prev, "next": next_, "x": x, "y": y,
            "o": batches.orientation.get((ids["batch"], ids["mat"]), "")}


def page_bytes(fields):
    return PAGE_TEMPLATE.replace("<%brnr=PartID%>", fields["part"]).replace("<%brnr=MatID%>", fields["mat"]) \
        .replace("<%brnr=BatchNumber%>", fields["batch"]).replace("<%brnr=PartBC%>", fields["bc"]) \
        .replace("<%brnr=PrevPartID%>", fields["prev"]).replace("<%brnr=NextPartID%>", fields["next"]) \
        .replace("<%brnr=PART.RESULTX%>", fields["x"]).replace("<%brnr=PART.RESULTY%>", fields["y"]) \
        .replace("<%brnr=MAT.HAVEORIENTATION%>", fields["o"]).replace("\n", "\r\n").encode("ascii")


def second_version(files):
    """Version B of the data: the barcodes of one batch renamed in the index (BC... becomes
    BD...), and every RESULTX of its batch file one larger. Same lengths as version A, so
    that a file caught half rewritten can be checked byte by byte."""
    index = files[INDEX].decode("utf-8")
    start = index.index('<PRODBATCH NUMBER="%s">' % CHANGED_BATCH)
    end = index.index("</PRODBATCH>", start)
    block = index[start:end].replace('BC="BC', 'BC="BD')
    batch, count = re.subn(rb"<RESULTX>(\d*)0</RESULTX>", rb"<RESULTX>\g<1>1</RESULTX>", files[CHANGED_FILE])
    changed = dict(files)
    changed[INDEX] = (index[:start] + block + index[end:]).encode("utf-8")
    changed[CHANGED_FILE] = batch
    if block == index[start:end] or count == 0:
        raise SystemExit("soak: the generated data has no barcodes or sizes to change in batch " + CHANGED_BATCH)
    return changed


class DataHistory:
    """Which version of the data is in place, and the rewrites of the last minutes, so that
    an answer can be checked against every version it may have seen."""

    def __init__(self, generations):
        self.generations = generations  # name -> Generation
        self.lock = threading.Lock()
        self.current = "A"
        self.events = collections.deque()  # [begin, end or None, new version, in place]

    def begin(self, new, in_place):
        now = time.monotonic()
        with self.lock:
            while self.events and self.events[0][1] is not None and self.events[0][1] < now - 300:
                self.events.popleft()
            event = [now, None, new, in_place]
            self.events.append(event)
        return event

    def end(self, event):
        with self.lock:
            event[1] = time.monotonic()
            self.current = event[2]

    def start(self):
        with self.lock:
            return time.monotonic(), self.current

    def window(self, started, version, ended):
        """The versions a request that ran from `started` to `ended` may have seen, and
        whether a rewrite in place overlapped it."""
        names, torn = {version}, False
        with self.lock:
            for begin, end, new, in_place in self.events:
                if begin <= ended and (end is None or end >= started):
                    names.add(new)
                    torn = torn or in_place
        return [self.generations[name] for name in sorted(names)], torn


def write_version(folder, generation, in_place):
    for path in (INDEX, CHANGED_FILE):
        data, target = generation.files[path], os.path.join(folder, path)
        if in_place:
            # Cut to nothing, half written, a pause, then the rest: what a reader may catch.
            with open(target, "wb") as out:
                out.write(data[:len(data) // 2])
                out.flush()
                time.sleep(0.05)
                out.write(data[len(data) // 2:])
        else:
            with open(target + ".soak-new", "wb") as out:
                out.write(data)
            os.replace(target + ".soak-new", target)


# ---------------------------------------------------------------------------------------
# PNG

def png_problem(data):
    """What is wrong with a part picture's PNG bytes, or None: signature, chunk CRCs, size
    420 x 420, and image data that inflates to exactly the rows the header announces."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return "no PNG signature"
    pos, idat, header, ended = 8, [], None, False
    while pos < len(data):
        if pos + 12 > len(data):
            return "PNG chunk cut at byte %d" % pos
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            return "PNG chunk %r cut short" % kind
        if struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0] != zlib.crc32(kind + body):
            return "PNG chunk %r with a wrong CRC" % kind
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            ended = pos + 12 + length == len(data)
            if not ended:
                return "bytes after IEND"
        pos += 12 + length
    if header is None or not ended:
        return "PNG without IHDR or IEND"
    width, height, depth, colour = header[:4]
    if (width, height) != (PICTURE_SIDE, PICTURE_SIDE):
        return "picture of %d x %d" % (width, height)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    if channels is None or depth != 8:
        return "PNG colour type %d, depth %d" % (colour, depth)
    try:
        pixels = zlib.decompress(b"".join(idat))
    except zlib.error as error:
        return "PNG image data does not inflate: %s" % error
    if len(pixels) != height * (1 + width * channels):
        return "PNG image data of %d bytes" % len(pixels)
    return None


# ---------------------------------------------------------------------------------------
# The server under test

def pid_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state not in ("Z", "X")


def describe_exit(code):
    if code is None:
        return "did not end"
    if code < 0:
        try:
            return "killed by signal %d (%s)" % (-code, signal.Signals(-code).name)
        except ValueError:
            return "killed by signal %d" % -code
    return "exit status %d" % code


def proc_figures(pid):
    """Resident memory in kB (VmRSS) and the number of open descriptors; None when gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            rss = next((int(line.split()[1]) for line in status if line.startswith("VmRSS:")), None)
        return rss, len(os.listdir("/proc/%d/fd" % pid))
    except (OSError, ValueError):
        return None


class Server:
    """The copy of the executable: started, watched, restarted after a death."""

    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.up = threading.Event()
        self.proc = None
        self.port = None
        self.epoch = 0
        self.address = ""

    def start(self, timeout=30.0):
        number = self.epoch + 1
        out_path = os.path.join(self.folder, "stdout-%d.txt" % number)
        err_path = os.path.join(self.folder, "stderr-%d.txt" % number)
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            proc = subprocess.Popen([os.path.join(self.folder, "zivazu"), "--headless"], cwd=self.folder,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        deadline = time.monotonic() + timeout
        line = b""
        while time.monotonic() < deadline:
            with open(out_path, "rb") as out:
                text = out.read()
            if b"\n" in text:
                line = text.split(b"\n", 1)[0].strip()
                break
            if proc.poll() is not None:
                break
            time.sleep(0.02)
        match = re.fullmatch(rb"http://127\.0\.0\.1:(\d+)", line)
        if not match:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            raise RuntimeError("the server named no address (first line %r, %s): %s"
                               % (line, describe_exit(proc.returncode), self.error_tail(number)))
        with self.lock:
            self.proc, self.port, self.epoch = proc, int(match.group(1)), number
            self.address = line.decode()
        self.up.set()

    def error_tail(self, number=None, lines=3):
        try:
            with open(os.path.join(self.folder, "stderr-%d.txt" % (number or self.epoch)), "rb") as err:
                text = err.read()[-4096:].decode("utf-8", "replace")
        except OSError:
            return ""
        return " | ".join(text.strip().splitlines()[-lines:])

    def current(self, stop):
        """(epoch, port) of the running server; waits while it is being restarted."""
        while not self.up.wait(0.2):
            if stop.is_set():
                return None
        with self.lock:
            return self.epoch, self.port

    def gone_since(self, epoch):
        """Whether the server that had this epoch has died (or been replaced). A client may
        see its connection reset a moment before the process is reported gone."""
        for attempt in range(2):
            with self.lock:
                if epoch != self.epoch or not self.up.is_set():
                    return True
                pid = self.proc.pid
            if not pid_alive(pid):
                return True
            if attempt == 0:
                time.sleep(0.3)
        return False

    def await_restart(self, epoch, stop):
        """Waits until a server newer than the one of `epoch` runs (or the run ends)."""
        while not stop.is_set():
            with self.lock:
                if self.epoch != epoch and self.up.is_set():
                    return
            time.sleep(0.02)

    def poll_death(self):
        """The exit code when the server has ended since it was started, else None."""
        with self.lock:
            proc = self.proc
        code = proc.poll()
        if code is not None:
            self.up.clear()
        return code

    def figures(self):
        with self.lock:
            pid = self.proc.pid
        return proc_figures(pid) if self.up.is_set() else None

    def stop(self):
        """SIGTERM, then its exit code (None: it did not end within 10 s and was killed)."""
        with self.lock:
            proc = self.proc
        self.up.clear()
        if proc.poll() is not None:
            return proc.returncode
        proc.send_signal(signal.SIGTERM)
        try:
            return proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return None


# ---------------------------------------------------------------------------------------
# The client side

class Reply:
    """An answer as it arrives: the head parsed, the body kept (up to a bound) and/or
    compared on the fly with the bytes it must have."""

    def __init__(self, keep=True, expected=None, max_body=LARGE_SIZE + 1, head_only=False):
        self.status = None
        self.headers = {}
        self.length = None
        self.body = bytearray() if keep else None
        self.body_len = 0
        self.received = 0
        self.expected = expected
        self.mismatch_at = None
        self.max_body = max_body
        self.head_only = head_only
        self.bad_head = None
        self.refused = self.closed = self.reset = self.timed_out = self.abandoned = self.overflow = False
        self.error = ""
        self._head = bytearray()

    def feed(self, data):
        self.received += len(data)
        if self.status is None:
            self._head += data
            end = self._head.find(b"\r\n\r\n")
            if end < 0:
                if len(self._head) > HEAD_LIMIT:
                    self.bad_head = "no end of the head within 64 KB"
                return
            lines = bytes(self._head[:end]).split(b"\r\n")
            data = bytes(self._head[end + 4:])
            self._head = bytearray()
            match = re.fullmatch(rb"HTTP/1\.1 (\d{3}) [^\r\n]*", lines[0])
            if not match:
                self.bad_head = "status line %r" % lines[0][:80]
                return
            for line in lines[1:]:
                name, colon, value = line.partition(b":")
                if not colon:
                    self.bad_head = "head line %r" % line[:80]
                    return
                self.headers[name.strip().lower().decode("latin-1")] = value.strip().decode("latin-1")
            length = self.headers.get("content-length", "")
            self.length = int(length) if length.isdigit() else None
            self.status = int(match.group(1))
        if not data:
            return
        if self.expected is not None and self.mismatch_at is None:
            due = self.expected[self.body_len:self.body_len + len(data)]
            if due != data:
                self.mismatch_at = self.body_len + next(
                    (i for i, (a, b) in enumerate(zip(due, data)) if a != b), min(len(due), len(data)))
        self.body_len += len(data)
        if self.body is not None:
            if len(self.body) + len(data) > self.max_body:
                self.overflow = True
            else:
                self.body += data

    def done(self):
        """Whether reading on is pointless: a broken head, or more body than announced. An
        answer otherwise ends when the server closes (a HEAD answer too: nothing may follow
        its head)."""
        if self.bad_head or self.overflow:
            return True
        return self.status is not None and self.length is not None and self.body_len > self.length

    def whole(self):
        return self.status is not None and self.length is not None and (
            self.head_only or self.body_len == self.length)


def open_connection(port, rcvbuf=None, timeout=10.0):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.settimeout(timeout)
    if rcvbuf:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    try:
        sock.connect((HOST, port))
    except BaseException:
        sock.close()
        raise
    return sock


def reset_on_close(sock):
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def receive(sock, reply, timeout, stop=None):
    """Reads until the server closes, the answer overruns, or the time is up."""
    deadline = time.monotonic() + timeout
    while not reply.done():
        left = deadline - time.monotonic()
        if left <= 0:
            reply.timed_out = True
            return
        sock.settimeout(min(left, 1.0))
        try:
            data = sock.recv(65536)
        except socket.timeout:
            if stop is not None and stop.is_set():
                reply.abandoned = True
                return
            continue
        except ConnectionResetError:
            reply.closed = reply.reset = True
            return
        except OSError as error:
            reply.closed, reply.error = True, str(error)
            return
        if not data:
            reply.closed = True
            return
        reply.feed(data)


def exchange(port, request, timeout=REQUEST_TIMEOUT, shut_write=False, stop=None, **reply_options):
    reply = Reply(**reply_options)
    try:
        sock = open_connection(port)
    except ConnectionRefusedError:
        reply.refused = True
        return reply
    except OSError as error:
        reply.timed_out, reply.error = True, "connect: %s" % error
        return reply
    with sock:
        try:
            sock.sendall(request)
            if shut_write:
                sock.shutdown(socket.SHUT_WR)
        except OSError as error:
            reply.error = "send: %s" % error  # closed early: what it answered may still be there
        receive(sock, reply, timeout, stop)
    return reply


def get(target, method="GET"):
    return ("%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % (method, target)).encode("ascii")


def form_post(target, form):
    return ("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
            % (target, len(form), form)).encode("ascii")


# ---------------------------------------------------------------------------------------
# Counting

class Stats:
    """Outcomes per minute and per kind of request, deaths, and the /proc figures."""

    def __init__(self, seconds):
        self.lock = threading.Lock()
        self.t0 = time.monotonic()
        self.last_minute = max(0, int((seconds - 1e-9) // 60))
        self.minutes = collections.defaultdict(collections.Counter)
        self.samples = collections.defaultdict(dict)
        self.kinds = collections.defaultdict(collections.Counter)
        self.notes = collections.Counter()
        self.wrong = {}  # reason -> [first seen, times]; the first few reasons only
        self.deaths = []
        self.death_causes = collections.Counter()
        self.leaves_before_death = collections.Counter()  # how the last client left, within 2 s

    def elapsed(self):
        return time.monotonic() - self.t0

    def minute(self):
        return min(int(self.elapsed() // 60), self.last_minute)

    def record(self, kind, outcome, reason=None, note=None):
        with self.lock:
            row = self.minutes[self.minute()]
            row["requests"] += 1
            row[outcome] += 1
            self.kinds[kind][outcome] += 1
            if note:
                self.notes[note] += 1
            if outcome == "wrong":
                text = "%s: %s" % (kind, reason)
                if text in self.wrong:
                    self.wrong[text][1] += 1
                elif len(self.wrong) < MAX_WRONG_SHOWN:
                    self.wrong[text] = [self.elapsed(), 1]

    def note(self, name):
        with self.lock:
            self.notes[name] += 1

    def death(self, code, tail, before=""):
        with self.lock:
            self.minutes[self.minute()]["deaths"] += 1
            self.death_causes[describe_exit(code)] += 1
            if before:
                self.leaves_before_death[re.sub(r"after \d+ bytes", "after the first bytes", before.rsplit(", ", 1)[0])] += 1
            self.deaths.append((self.elapsed(), describe_exit(code), tail))
            del self.deaths[MAX_DEATHS_SHOWN * 4:]
            return len(self.deaths) <= MAX_DEATHS_SHOWN, self.elapsed()

    def sample(self, figures):
        if figures is None:
            return
        rss, fds = figures
        with self.lock:
            cell = self.samples[self.minute()]
            cell["rss"], cell["fds"] = rss, fds
            cell["fds max"] = max(cell.get("fds max", 0), fds)
            cell["rss max"] = max(cell.get("rss max", 0), rss or 0)

    HEADER = "%6s %9s %9s %6s %11s %6s %6s %9s %9s %5s %7s" % (
        "minute", "requests", "ok", "wrong", "turned away", "lost", "deaths", "RSS kB", "RSS max", "fds", "fds max")

    def row(self, minute, partial_seconds=None):
        with self.lock:
            counts, cell = self.minutes[minute], self.samples.get(minute, {})
            label = "%d" % (minute + 1) if partial_seconds is None else "%d*" % (minute + 1)
            return "%6s %9d %9d %6d %11d %6d %6d %9s %9s %5s %7s" % (
                label, counts["requests"], counts["ok"], counts["wrong"], counts["turned away"], counts["lost"],
                counts["deaths"], cell.get("rss", "-"), cell.get("rss max", "-"), cell.get("fds", "-"),
                cell.get("fds max", "-"))

    def totals(self):
        with self.lock:
            total = collections.Counter()
            for counts in self.minutes.values():
                total.update(counts)
            return total


# ---------------------------------------------------------------------------------------
# The load

class Soak:
    def __init__(self, args, folder, server, stats, history, static, samples):
        self.args = args
        self.folder = folder
        self.server = server
        self.stats = stats
        self.history = history
        self.static = static  # target -> bytes
        self.samples = samples  # sample part keys for pictures
        self.references = {}  # (part key, version name) -> sha256 of the picture
        self.stop = threading.Event()
        self.last_leave = (0.0, "")  # when and how the last client left mid-answer
        generations = history.generations
        self.barcodes = sorted(set(generations["A"].by_barcode) | set(generations["B"].by_barcode))
        self.keys = sorted(generations["A"].neighbours)

    # -- settling an exchange ----------------------------------------------------------

    def left(self, how):
        self.last_leave = (time.monotonic(), how)

    def leave_before(self, moment, within=2.0):
        """How the last client left, when that was shortly before `moment`."""
        at, how = self.last_leave
        return "%s, %.2f s before" % (how, moment - at) if how and 0 <= moment - at <= within else ""

    def lost(self, kind, epoch):
        """Counts a request cut off by the server's death, and waits for the next server,
        so that the moments until the death is noticed do not count many more."""
        self.stats.record(kind, "lost")
        self.server.await_restart(epoch, self.stop)

    def settle(self, kind, epoch, reply, check, started=None, version=None, note=None):
        """Counts one exchange: lost to a death, turned away, wrong or ok. `check` gets the
        reply and the window of data versions and answers None or what is wrong."""
        if reply.abandoned:
            return  # the run ended under it
        ended = time.monotonic()
        if reply.refused:
            if self.server.gone_since(epoch):
                self.lost(kind, epoch)
            else:
                self.stats.record(kind, "wrong", "connection refused while the server runs")
            return
        if reply.status is None or reply.bad_head:
            if self.server.gone_since(epoch):
                self.lost(kind, epoch)
            elif reply.bad_head:
                self.stats.record(kind, "wrong", reply.bad_head)
            elif reply.timed_out:
                self.stats.record(kind, "wrong", "no answer and no close within %.0f s (%d bytes)"
                                  % (REQUEST_TIMEOUT, reply.received))
            elif reply.received == 0:
                self.stats.record(kind, "turned away")
            else:
                self.stats.record(kind, "wrong", "closed inside the head after %d bytes" % reply.received)
            return
        problem = None
        if reply.length is None:
            problem = "no Content-Length"
        elif reply.overflow or (not reply.head_only and reply.body_len > reply.length):
            problem = "more body than the Content-Length of %d" % reply.length
        elif reply.head_only and reply.body_len:
            problem = "a body after the head of a HEAD answer"
        elif not reply.whole():
            if self.server.gone_since(epoch):
                self.lost(kind, epoch)
                return
            if reply.timed_out:
                problem = "answer stalled at %d of %d bytes for %.0f s" % (reply.body_len, reply.length,
                                                                          REQUEST_TIMEOUT)
        if problem is None:
            generations, torn = self.history.window(started, version, ended) if started else ([], False)
            problem = check(reply, generations, torn)
        if problem:
            self.stats.record(kind, "wrong", problem)
        else:
            self.stats.record(kind, "ok", note=note)

    # -- what each answer must be --------------------------------------------------------

    @staticmethod
    def cut(reply):
        return None if reply.whole() else "cut short at %d of %d bytes" % (reply.body_len, reply.length)

    def check_static(self, target):
        expected = self.static[target]

        def check(reply, generations, torn):
            if reply.status != 200:
                return "status %d for %s" % (reply.status, target)
            if not reply.whole():
                return self.cut(reply)
            body = bytes(reply.body)
            if body != expected:
                at = next((i for i, (a, b) in enumerate(zip(body, expected)) if a != b), min(len(body), len(expected)))
                return "%s: body differs from the file from byte %d on (%d bytes, %d expected)" % (
                    target, at, len(body), len(expected))
            return None
        return check

    def check_page(self, params):
        def check(reply, generations, torn):
            if reply.status != 200:
                return "status %d for the page with %s" % (reply.status, params)
            if not reply.whole():
                return self.cut(reply)
            renders = [page_fields(params, index, batches) for index in generations for batches in generations]
            body = bytes(reply.body)
            if not torn:
                if body in {page_bytes(fields) for fields in renders}:
                    return None
                return "page for %s: %r, expected %r" % (params, body[:200], page_bytes(renders[0])[:200])
            # A file caught half rewritten may hide the part or some of its values, never
            # show a value of its own.
            match = PAGE_PATTERN.fullmatch(body)
            if not match:
                return "page for %s during an in-place rewrite: %r" % (params, body[:200])
            for field, value in zip(PAGE_FIELDS, match.groups()):
                allowed = {fields[field].encode() for fields in renders}
                if not params.get(ECHOED.get(field, "")):
                    allowed.add(b"")
                if value not in allowed:
                    return "page for %s during an in-place rewrite: %s=%r, allowed %s" % (
                        params, field, value, sorted(allowed))
            return None
        return check

    def check_picture(self, params):
        def check(reply, generations, torn):
            # The picture the look-up leads to, for each pair of index and batch versions.
            allowed, rewritten = set(), False
            for index in generations:
                key = index.locate(params)
                rewritten = rewritten or (key is not None and key[0] == CHANGED_BATCH)
                for batches in generations:
                    allowed.add(self.references[(key, batches.name)] if key else 404)
            if torn:
                allowed.add(404)
            if reply.status == 404:
                return None if 404 in allowed else "status 404 for the picture of %s" % params
            if reply.status != 200:
                return "status %d for the picture of %s" % (reply.status, params)
            if not reply.whole():
                return self.cut(reply)
            if reply.headers.get("content-type", "").split(";")[0] != "image/png":
                return "picture with Content-Type %r" % reply.headers.get("content-type")
            body = bytes(reply.body)
            problem = png_problem(body)
            if problem:
                return "picture of %s: %s" % (params, problem)
            digest = hashlib.sha256(body).hexdigest()
            if digest in allowed:
                return None
            if torn and rewritten:
                return None  # drawn from a batch file caught half written: a sound PNG is all one can ask
            return "picture of %s is not the one of its data (%s)" % (params, digest[:12])
        return check

    def check_data_file(self, path):
        def check(reply, generations, torn):
            if reply.status != 200:
                return "status %d for /XMLDATA/%s" % (reply.status, path)
            versions = {generation.files[path] for generation in generations}
            body = bytes(reply.body)
            if not torn:
                if not reply.whole():
                    return self.cut(reply)
                return None if body in versions else "/XMLDATA/%s: body is none of the file's versions" % path
            # Rewritten in place while it was sent: any length up to the file's, every byte
            # the byte of one of the versions at that place.
            longest = max(len(version) for version in versions)
            if reply.length > longest:
                return "/XMLDATA/%s: Content-Length %d, the file has at most %d" % (path, reply.length, longest)
            for start in range(0, len(body), 4096):
                piece = body[start:start + 4096]
                if any(version[start:start + 4096] == piece for version in versions):
                    continue
                for offset, byte in enumerate(piece):
                    if all(start + offset >= len(v) or v[start + offset] != byte for v in versions):
                        return "/XMLDATA/%s: byte %d is in none of the file's versions" % (path, start + offset)
            return None
        return check

    @staticmethod
    def check_status(status, text):
        def check(reply, generations, torn):
            if reply.status != status:
                return "status %d, expected %d" % (reply.status, status)
            if not reply.whole():
                return Soak.cut(reply)
            if text and text not in reply.body:
                return "body without %r" % text
            return None
        return check

    def check_head(self, target):
        size = len(self.static[target])

        def check(reply, generations, torn):
            if reply.status != 200 or reply.length != size:
                return "HEAD %s: status %s, Content-Length %s (file of %d)" % (target, reply.status, reply.length,
                                                                           size)
            return None
        return check

    # -- ordinary requests ---------------------------------------------------------------

    def ordinary(self, rng):
        """(kind, request bytes, check, reply options) of one ordinary request."""
        roll = rng.random()
        if roll < 0.20:
            target = rng.choice([SMALL] * 6 + [LARGE] + [t for t in self.static if t not in (SMALL, LARGE)])
            return "static file", get(target), self.check_static(target), {}
        if roll < 0.40:
            params = {"PartBC": rng.choice(self.barcodes)}
            return "look-up by barcode", get("%s?PartBC=%s" % (PAGE, params["PartBC"])), self.check_page(params), {}
        if roll < 0.47:
            params = {"PartBC": "NOPE%06d" % rng.randrange(10 ** 6)}
            return "look-up, unknown", get("%s?PartBC=%s" % (PAGE, params["PartBC"])), self.check_page(params), {}
        if roll < 0.57:
            batch, mat, part = rng.choice(self.keys)
            params = {"BatchNumber": batch, "MatID": mat, "PartID": part if rng.random() < 0.7 else ""}
            query = "BatchNumber=%s&MatID=%s&PartID=%s" % (params["BatchNumber"], params["MatID"], params["PartID"])
            return "look-up by ids", get("%s?%s" % (PAGE, query)), self.check_page(params), {}
        if roll < 0.62:
            params = {"PartBC": rng.choice(self.barcodes)}
            return ("look-up by form", form_post(PAGE, "PartBC=" + params["PartBC"]), self.check_page(params), {})
        if roll < 0.74:
            path = rng.choice([INDEX, INDEX, CHANGED_FILE, STABLE_FILE])
            return "/XMLDATA/ file", get("/XMLDATA/" + path), self.check_data_file(path), {}
        if roll < 0.90:
            key = rng.choice(self.samples)
            if rng.random() < 0.5:
                barcode = rng.choice([self.history.generations[name].barcode_of[key] for name in "AB"])
                params, query = {"PartBC": barcode}, "PartBC=" + barcode
            else:
                params = {"BatchNumber": key[0], "MatID": key[1], "PartID": key[2]}
                query = "BatchNumber=%s&MatID=%s&PartID=%s" % key
            return ("part picture", get("/production/partscheme.png?" + query), self.check_picture(params), {})
        if roll < 0.93:
            code = "NOPE%06d" % rng.randrange(10 ** 6)
            return ("picture, unknown", get("/production/partscheme.png?PartBC=" + code),
                    self.check_picture({"PartBC": code}), {})
        if roll < 0.97:
            return ("missing file", get("/soak/missing-%d.htm" % rng.randrange(10 ** 6)),
                    self.check_status(404, b"Error 404"), {})
        return "HEAD", get(SMALL, "HEAD"), self.check_head(SMALL), {"head_only": True}

    def one_ordinary(self, rng):
        current = self.server.current(self.stop)
        if current is None:
            return
        epoch, port = current
        kind, request, check, options = self.ordinary(rng)
        started, version = self.history.start()
        reply = exchange(port, request, **options)
        self.settle(kind, epoch, reply, check, started, version)

    def ordinary_worker(self, number):
        rng = random.Random(self.args.seed * 100 + number)
        next_burst = time.monotonic() + rng.uniform(10, 30)
        while not self.stop.is_set():
            if number == 0 and time.monotonic() >= next_burst:
                self.burst(rng)
                next_burst = time.monotonic() + rng.uniform(20, 40)
            self.one_ordinary(rng)

    def burst(self, rng):
        """Past the limit on purpose: six connections that each send their request line
        and hold their place, beside the other clients' connections, then the rest of their
        requests. Each gets its right answer or is turned away (closed without a byte)."""
        current = self.server.current(self.stop)
        if current is None:
            return
        epoch, port = current
        started, version = self.history.start()
        held = []
        for _ in range(6):
            kind, request, check, options = self.ordinary(rng)
            reply = Reply(**options)
            line_end = request.index(b"\r\n") + 2
            try:
                sock = open_connection(port)
            except ConnectionRefusedError:
                reply.refused = True
                sock = None
            except OSError as error:
                reply.timed_out, reply.error, sock = True, "connect: %s" % error, None
            if sock is not None:
                try:
                    sock.sendall(request[:line_end])
                except OSError as error:
                    reply.error = "send: %s" % error
            held.append((kind, request[line_end:], check, reply, sock))
        time.sleep(0.3)  # every connection has reached the server: five hold places
        for kind, rest, check, reply, sock in held:
            if sock is None:
                continue
            with sock:
                try:
                    sock.sendall(rest)
                except OSError as error:
                    reply.error = "send: %s" % error  # turned away: closed already
                receive(sock, reply, REQUEST_TIMEOUT)
        for kind, rest, check, reply, sock in held:
            def named(reply, generations, torn, check=check, kind=kind):
                problem = check(reply, generations, torn)
                return problem and "%s: %s" % (kind, problem)
            self.settle("burst past the limit", epoch, reply, named, started, version)

    # -- clients that leave ----------------------------------------------------------------

    def leaver_worker(self):
        rng = random.Random(self.args.seed * 100 + 10)
        while not self.stop.wait(rng.uniform(0.5, 2.0)):
            current = self.server.current(self.stop)
            if current is None:
                return
            epoch, port = current
            target = rng.choice([LARGE] * 6 + [SMALL] * 2 + ["/XMLDATA/" + INDEX, PAGE + "?PartBC=BC00000007",
                                                              "/production/partscheme.png?PartBC=BC00000007"])
            mode = rng.choice(["close after bytes", "reset after bytes", "close after bytes", "reset after bytes",
                               "close before answer", "reset before answer"])
            expected = self.static.get(target)
            reply = Reply(keep=False, expected=expected)
            kind = "leaves mid-answer" if "after" in mode else "leaves before answer"
            try:
                sock = open_connection(port)
            except ConnectionRefusedError:
                reply.refused = True
                self.settle(kind, epoch, reply, None)
                continue
            except OSError as error:
                reply.timed_out, reply.error = True, "connect: %s" % error
                self.settle(kind, epoch, reply, None)
                continue
            with sock:
                try:
                    sock.sendall(get(target))
                    if "after" in mode:
                        wanted = rng.randint(1, 64 * 1024)
                        deadline = time.monotonic() + 10
                        while reply.body_len < wanted and not reply.done() and time.monotonic() < deadline:
                            data = sock.recv(min(65536, wanted - reply.body_len + 1024))
                            if not data:
                                reply.closed = True
                                break
                            reply.feed(data)
                    if "reset" in mode:
                        reset_on_close(sock)
                    self.left("%s %s of %s" % (mode.split()[0], "after %d bytes" % reply.received
                                               if "after" in mode else "before the answer", target))
                except socket.timeout:
                    reply.timed_out = True
                except ConnectionResetError:
                    reply.closed = reply.reset = True
                except OSError as error:
                    reply.closed, reply.error = True, str(error)
            if "before" in mode:
                self.stats.record(kind, "ok", note="left before the answer (%s)" % mode.split()[0])
                continue

            def check(reply, generations, torn, target=target):
                if reply.status != 200:
                    return "status %d for %s" % (reply.status, target)
                if reply.mismatch_at is not None:
                    return "%s: byte %d differs from the file" % (target, reply.mismatch_at)
                return None
            if reply.status is not None and not reply.bad_head and reply.length is not None \
                    and not reply.closed and not reply.timed_out:
                # Left on purpose: what came is checked as far as it goes.
                problem = check(reply, [], False)
                self.stats.record(kind, "wrong" if problem else "ok", problem,
                                  note="left after %s (%s)" % ("bytes", mode.split()[0]))
            else:
                self.settle(kind, epoch, reply, lambda r, g, t: check(r, g, t) or (
                    None if r.whole() else "cut short at %d of %d bytes" % (r.body_len, r.length)))

    # -- slow readers ------------------------------------------------------------------------

    def slow_worker(self):
        rng = random.Random(self.args.seed * 100 + 20)
        brisk = True
        while not self.stop.wait(rng.uniform(0.2, 1.0)):
            current = self.server.current(self.stop)
            if current is None:
                return
            self.slow_read(rng, *current, brisk)
            brisk = not brisk

    def slow_read(self, rng, epoch, port, brisk):
        """Reads a little each tick through a small receive buffer. A brisk reader must get
        the whole file; a crawling one gives up after a while or is cut off by the server,
        and either way every byte it got must be the file's."""
        target = SMALL if brisk else LARGE
        kind = "slow reader, 16 KB/s" if brisk else "slow reader, 256 B/s"
        rate, tick = (BRISK_RATE, BRISK_TICK) if brisk else (CRAWL_RATE, CRAWL_TICK)
        give_up = time.monotonic() + (REQUEST_TIMEOUT * 2 if brisk else rng.uniform(*CRAWL_GIVE_UP))
        reply = Reply(keep=False, expected=self.static[target])
        try:
            sock = open_connection(port, rcvbuf=SMALL_RCVBUF)
        except OSError:
            reply.refused = True
            self.settle(kind, epoch, reply, None)
            return
        gave_up = False
        with sock:
            try:
                sock.sendall(get(target))
                while not reply.closed and not reply.done():
                    if self.stop.is_set():
                        reply.abandoned = True
                        break
                    if time.monotonic() >= give_up:
                        gave_up = True
                        reset = rng.random() < 0.5
                        if reset:
                            reset_on_close(sock)
                        self.left("crawling reader's %s after %d bytes of %s"
                                  % ("reset" if reset else "close", reply.received, target))
                        break
                    got = 0
                    sock.settimeout(0)
                    while got < rate:
                        try:
                            data = sock.recv(min(rate - got, 4096))
                        except BlockingIOError:
                            break
                        if not data:
                            reply.closed = True
                            break
                        got += len(data)
                        reply.feed(data)
                    time.sleep(tick)
            except ConnectionResetError:
                reply.closed = reply.reset = True
            except OSError as error:
                reply.closed, reply.error = True, str(error)
        if reply.abandoned:
            return

        def check(reply, generations, torn):
            if reply.status != 200:
                return "status %d for %s" % (reply.status, target)
            if reply.mismatch_at is not None:
                return "%s: byte %d differs from the file" % (target, reply.mismatch_at)
            if brisk and not reply.whole():
                return "%s: %d of %d bytes at 16 KB/s" % (target, reply.body_len, reply.length)
            return None
        if brisk and gave_up:
            self.stats.record(kind, "wrong", "%s not whole after %.0f s at 16 KB/s: %d of %s bytes"
                              % (target, REQUEST_TIMEOUT * 2, reply.body_len, reply.length))
        elif brisk or reply.status is None or reply.bad_head or reply.length is None or reply.timed_out:
            self.settle(kind, epoch, reply, check)
        elif not gave_up and not reply.whole() and self.server.gone_since(epoch):
            self.lost(kind, epoch)
        else:
            # Given up, cut off by the server for reading too slowly, or whole: every byte
            # that came must be the file's.
            problem = check(reply, [], False)
            note = "crawling reader " + ("gave up" if gave_up else "got it all" if reply.whole() else "was cut off")
            self.stats.record(kind, "wrong" if problem else "ok", problem, note=note)

    # -- malformed requests ------------------------------------------------------------------

    FORM_HEAD = (b"POST /soak/part.htm HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 b"Content-Length: 100\r\n\r\n")
    MALFORMED = [
        # name, bytes, how (send / shut: then no more to send / hold: left unfinished), answers allowed
        ("garbage", b"\x00\xff\x13garbage\xfe\x01\r\n\r\n", "send", "4xx"),
        ("text that is no request", b"Hello there, server\r\n\r\n", "send", "4xx"),
        ("head of 200 KB", b"GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * 200000 + b"\r\n\r\n", "send", "4xx"),
        ("20,000 head lines", b"GET / HTTP/1.1\r\nHost: x\r\n" + b"X-A: b\r\n" * 20000 + b"\r\n", "send", "4xx"),
        ("target of 100 KB", b"GET /" + b"a" * 100000 + b" HTTP/1.1\r\nHost: x\r\n\r\n", "send", "4xx"),
        ("HTTP/0.9 request line", b"GET /\r\n\r\n", "send", "4xx"),
        ("HTTP/9.9", b"GET / HTTP/9.9\r\nHost: x\r\n\r\n", "send", "4xx"),
        ("head line without colon", b"GET / HTTP/1.1\r\nHost x\r\n\r\n", "send", "4xx"),
        ("negative Content-Length", b"POST /soak/part.htm HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
         "send", "4xx"),
        ("Content-Length of 100 GB", b"POST /soak/part.htm HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n"
         b"\r\nab", "send", "4xx"),
        ("two Content-Lengths", b"POST /soak/part.htm HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
         b"Content-Length: 7\r\n\r\nab", "send", "4xx"),
        ("NUL in the target", b"GET /soak/sm\x00all.bin HTTP/1.1\r\nHost: x\r\n\r\n", "send", "4xx"),
        ("method BREW", b"BREW /soak/small.bin HTTP/1.1\r\nHost: x\r\n\r\n", "send", "4xx or empty 200"),
        ("method DELETE", b"DELETE /soak/small.bin HTTP/1.1\r\nHost: x\r\n\r\n", "send", "4xx or empty 200"),
        ("method PUT", b"PUT /soak/small.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", "send",
         "4xx or empty 200"),
        ("method OPTIONS", b"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", "send", "4xx or empty 200"),
        ("path out of the data root", b"GET /XMLDATA/../../zivazu.ini HTTP/1.1\r\nHost: x\r\n\r\n", "send", "4xx"),
        ("path out of the web root", b"GET /%2e%2e/zivazu.ini HTTP/1.1\r\nHost: x\r\n\r\n", "send", "4xx"),
        ("request cut, then end of sending", b"GET /soak/small.bin HTT", "shut", "4xx"),
        ("head cut, then end of sending", b"GET /soak/small.bin HTTP/1.1\r\nHost: x\r\n", "shut", "4xx"),
        # A form's body is read before the answer (other bodies are not used, and not waited for).
        ("form body cut, then end of sending", FORM_HEAD + b"PartBC=BC", "shut", "4xx"),
        ("form body left unfinished", FORM_HEAD + b"PartBC=BC", "hold", "4xx"),
        ("request left unfinished", b"GET /soak/small.bin HTTP/1.1\r\nHost: x\r\n", "hold", "4xx"),
    ]

    def malformed_worker(self):
        rng = random.Random(self.args.seed * 100 + 30)
        cases = list(self.MALFORMED)
        while not self.stop.wait(rng.uniform(0.05, 0.3)):
            rng.shuffle(cases)
            for name, request, how, allowed in cases:
                if self.stop.is_set():
                    return
                current = self.server.current(self.stop)
                if current is None:
                    return
                epoch, port = current
                timeout = HELD_TIMEOUT if how == "hold" else MALFORMED_TIMEOUT
                reply = exchange(port, request, timeout=timeout, shut_write=how == "shut",
                                 stop=self.stop if how == "hold" else None, max_body=1 << 20)
                self.settle_malformed(name, epoch, reply, allowed, timeout)
                if self.stop.wait(0.02):
                    return

    def settle_malformed(self, name, epoch, reply, allowed, timeout):
        """A 4xx answer, a close without a word, or (for another method) 200 with an empty
        body; a wrong answer or silence past the time is a fault."""
        if reply.abandoned:
            return

        def record(outcome, reason=None, note=None):
            self.stats.record("malformed request", outcome, reason and "%s: %s" % (name, reason), note)
        if reply.refused or (reply.status is None and (reply.timed_out or reply.received)) or \
                (reply.status is not None and not reply.whole() and not reply.reset):
            if self.server.gone_since(epoch):
                record("lost")
                self.server.await_restart(epoch, self.stop)
            elif reply.refused:
                record("wrong", "connection refused while the server runs")
            elif reply.timed_out:
                record("wrong", "neither an answer nor a close within %.0f s (%d bytes)" % (timeout, reply.received))
            elif reply.bad_head:
                record("wrong", reply.bad_head)
            elif reply.status is None:
                record("wrong", "closed inside the head after %d bytes" % reply.received)
            else:
                record("wrong", "status %d cut at %d of %s bytes" % (reply.status, reply.body_len, reply.length))
        elif reply.status is None:
            record("ok", note="malformed request: closed without an answer")
        elif 400 <= reply.status < 500:
            record("ok", note="malformed request: %d" % reply.status)
        elif allowed == "4xx or empty 200" and reply.status == 200 and reply.length == 0 and reply.body_len == 0:
            record("ok", note="other method: 200 with an empty body")
        else:
            record("wrong", "status %d (%s bytes of body)" % (reply.status, reply.body_len))

    # -- data rewrites -------------------------------------------------------------------------

    def writer_worker(self):
        rng = random.Random(self.args.seed * 100 + 40)
        in_place = False
        while not self.stop.wait(rng.uniform(0.5, 1.5) * self.args.rewrite_every):
            new = "B" if self.history.current == "A" else "A"
            event = self.history.begin(new, in_place)
            write_version(self.folder + "/XMLData", self.history.generations[new], in_place)
            self.history.end(event)
            self.stats.note("data rewritten " + ("in place" if in_place else "by rename"))
            in_place = not in_place

    # -- pictures to compare with ------------------------------------------------------------

    def take_references(self):
        """Draws the sample parts under each version of the data, before any load: every
        picture the run gets must be one of these."""
        epoch, port = self.server.current(self.stop)
        for name in ("B", "A"):
            generation = self.history.generations[name]
            write_version(self.folder + "/XMLData", generation, False)
            for key in self.samples:
                pictures = []
                for query in ("BatchNumber=%s&MatID=%s&PartID=%s" % key, "PartBC=" + generation.barcode_of[key]):
                    reply = exchange(port, get("/production/partscheme.png?" + query))
                    body = bytes(reply.body or b"")
                    problem = "status %s" % reply.status if reply.status != 200 or not reply.whole() \
                        else png_problem(body)
                    if problem:
                        raise RuntimeError("picture of %s under data version %s: %s" % (query, name, problem))
                    pictures.append(hashlib.sha256(body).hexdigest())
                if pictures[0] != pictures[1]:
                    raise RuntimeError("the picture of %s by ids and by barcode differ" % (key,))
                self.references[(key, name)] = pictures[0]
        self.history.current = "A"
        changed = [key for key in self.samples if key[0] == CHANGED_BATCH]
        if all(self.references[(key, "A")] == self.references[(key, "B")] for key in changed):
            raise RuntimeError("the pictures of batch %s do not change with its data" % CHANGED_BATCH)


# ---------------------------------------------------------------------------------------
# Setting up the folder

def prepare(args, folder):
    """The executable, its web root with the soak's own files, the data, the settings."""
    shutil.copy2(args.exe, os.path.join(folder, "zivazu"))
    web = os.path.join(folder, "WWWRoot")
    shutil.copytree(args.webroot, web)
    os.makedirs(os.path.join(web, "soak"))
    rng = random.Random(args.seed)
    files = {SMALL: rng.randbytes(SMALL_SIZE), LARGE: rng.randbytes(LARGE_SIZE)}
    for target, data in files.items():
        with open(web + target, "wb") as out:
            out.write(data)
    with open(web + PAGE, "w", encoding="ascii", newline="\n") as out:
        out.write(PAGE_TEMPLATE)
    static = dict(files)
    for name in sorted(os.listdir(args.webroot)):  # the web root's own files, other than pages
        path = os.path.join(args.webroot, name)
        if os.path.isfile(path) and not name.lower().endswith(".htm"):
            with open(path, "rb") as data:
                static["/" + name] = data.read()

    data_dir = os.path.join(folder, "XMLData")
    subprocess.run([sys.executable, os.path.join(REPO, "bench", "generate_production.py"), str(args.parts), data_dir],
                   check=True, stdout=subprocess.DEVNULL)
    version_a = {}
    for root, _dirs, names in os.walk(data_dir):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as data:
                version_a[os.path.relpath(path, data_dir)] = data.read()
    generations = {"A": Generation("A", version_a), "B": Generation("B", second_version(version_a))}

    with open(os.path.join(folder, "zivazu.ini"), "w", newline="\r\n") as ini:
        ini.write("[Server]\nPort=0\nIP=%s\nWWWRootDir=%s/\nXMLDataDir=%s/\nRequestLog=off\n" % (HOST, web, data_dir))

    # Pictures are compared with references: the first, second and last part of two
    # materials, in a batch that stays and in the one that is rewritten.
    samples = [(batch, mat, part) for batch in (STABLE_BATCH, CHANGED_BATCH) for mat in ("1", "2")
               for part in ("1", "2", "50")]
    return static, generations, samples


# ---------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description="Soak run of the headless server on loopback.")
    parser.add_argument("--minutes", type=float, default=10.0, help="how long the load runs (default 10; 0.5 works)")
    parser.add_argument("--exe", default=os.path.join(REPO, "build", "bin", "zivazu"),
                        help="the executable to copy (default build/bin/zivazu)")
    parser.add_argument("--webroot", help="the web root to copy (default WWWRoot beside the executable)")
    parser.add_argument("--parts", type=int, default=3000, help="parts in the generated index (default 3000)")
    parser.add_argument("--rewrite-every", type=float, default=3.0,
                        help="mean seconds between data rewrites (default 3)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder (server output in it)")
    args = parser.parse_args()
    args.exe = os.path.abspath(args.exe)
    args.webroot = os.path.abspath(args.webroot or os.path.join(os.path.dirname(args.exe), "WWWRoot"))
    if args.minutes <= 0 or args.parts < 1000 or args.rewrite_every <= 0:
        parser.error("--minutes and --rewrite-every must be positive, --parts at least 1000")
    if not os.access(args.exe, os.X_OK) or not os.path.isdir(args.webroot):
        parser.error("no executable %s or no web root %s" % (args.exe, args.webroot))

    folder = tempfile.mkdtemp(prefix="zivazu-soak-")
    try:
        return run(args, folder)
    finally:
        if args.keep:
            log("folder kept: " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


def run(args, folder):
    static, generations, samples = prepare(args, folder)
    seconds = args.minutes * 60
    server = Server(folder)
    server.start()
    stats = Stats(seconds)
    history = DataHistory(generations)
    soak = Soak(args, folder, server, stats, history, static, samples)
    try:
        soak.take_references()
    except Exception:
        server.stop()
        raise
    time.sleep(0.5)
    rest_before = server.figures()
    log("server %s (pid %d) copied from %s" % (server.address, server.proc.pid, args.exe))
    log("load for %g min: 2 ordinary clients with bursts past the limit, 1 leaving, 1 slow reader, "
        "1 malformed, data rewritten every ~%g s; %d parts" % (args.minutes, args.rewrite_every, args.parts))
    log("at rest before the load: RSS %s kB, %s descriptors" % rest_before if rest_before else "")

    threads = [threading.Thread(target=soak.ordinary_worker, args=(n,), daemon=True) for n in range(2)]
    threads += [threading.Thread(target=target, daemon=True) for target in
                (soak.leaver_worker, soak.slow_worker, soak.malformed_worker, soak.writer_worker)]
    stats.t0 = time.monotonic()
    for thread in threads:
        thread.start()
    log("")
    log(Stats.HEADER)
    printed, next_sample, failed_start = 0, 0.0, None
    try:
        while stats.elapsed() < seconds:
            code = server.poll_death()
            if code is not None:
                before = soak.leave_before(time.monotonic())
                show, at = stats.death(code, server.error_tail(lines=1), before)
                if show:
                    log("  %6.1f s: the server died, %s%s; restarted%s" % (
                        at, describe_exit(code), "; the last client to leave: " + before if before else "",
                        "" if len(stats.deaths) < MAX_DEATHS_SHOWN else " (further deaths are counted in the table)"))
                try:
                    server.start()
                except RuntimeError as error:
                    failed_start = str(error)
                    log("  the server could not be started again: " + failed_start)
                    break
            if stats.elapsed() >= next_sample:
                stats.sample(server.figures())
                next_sample = stats.elapsed() + 2.0
            while printed < int(stats.elapsed() // 60) and printed < stats.last_minute:
                log(stats.row(printed))
                printed += 1
            time.sleep(0.05)
    except KeyboardInterrupt:
        log("  interrupted")
    run_seconds = stats.elapsed()
    soak.stop.set()
    for thread in threads:
        thread.join(REQUEST_TIMEOUT + 15)
    stuck = sum(thread.is_alive() for thread in threads)
    code = server.poll_death() if failed_start is None else None
    if code is not None:
        stats.death(code, server.error_tail(lines=1), soak.leave_before(time.monotonic()))
    elif failed_start is None:
        stats.sample(server.figures())
    for minute in range(printed, min(stats.last_minute, int(run_seconds // 60)) + 1):
        partial = run_seconds - minute * 60 if run_seconds - minute * 60 < 59.5 else None
        log(stats.row(minute, partial))
        if partial is not None:
            log("%6s (a part of a minute: %.0f s)" % ("*", partial))
    time.sleep(1.0)
    rest_after = server.figures()
    stop_code = server.stop() if failed_start is None and code is None else None

    total = stats.totals()
    log("")
    log("%s requests in %.0f s: %d ok, %d wrong, %d turned away, %d lost to deaths; %d deaths"
        % (total["requests"], run_seconds, total["ok"], total["wrong"], total["turned away"], total["lost"],
           total["deaths"]))
    log("")
    log("%-42s %8s %8s %6s %11s %6s" % ("kind", "requests", "ok", "wrong", "turned away", "lost"))
    for kind in sorted(stats.kinds):
        counts = stats.kinds[kind]
        log("%-42s %8d %8d %6d %11d %6d" % (kind, sum(counts.values()), counts["ok"], counts["wrong"],
                                           counts["turned away"], counts["lost"]))
    if stats.notes:
        log("")
        for note in sorted(stats.notes):
            log("  %-50s %d" % (note, stats.notes[note]))
    if stats.wrong:
        log("")
        log("wrong answers (the first %d reasons; first seen, times):" % len(stats.wrong))
        for text, (at, times) in stats.wrong.items():
            log("  %7.1f s %5d x  %s" % (at, times, text))
    if stats.death_causes:
        log("")
        log("deaths: " + ", ".join("%d %s" % (n, cause) for cause, n in stats.death_causes.most_common()))
        for how, n in stats.leaves_before_death.most_common():
            log("  %d after a client left: %s" % (n, how))
        unexplained = total["deaths"] - sum(stats.leaves_before_death.values())
        if unexplained:
            log("  %d with no client leaving in the 2 s before" % unexplained)
        for at, cause, tail in stats.deaths[:MAX_DEATHS_SHOWN]:
            log("  %6.1f s %s; the server's last line: %s" % (at, cause, tail or "(none)"))
    log("")
    if rest_before and rest_after:
        log("at rest: RSS %s kB and %s descriptors before the load, %s kB and %s after (server started %d times)"
            % (rest_before + rest_after + (server.epoch,)))
    if stuck:
        log("%d client threads did not end" % stuck)
    if failed_start:
        log("FAILED: the server could not be restarted")
    elif code is None:
        log("stop: SIGTERM, the server %s" % ("ended with exit status 0" if stop_code == 0
                                               else describe_exit(stop_code)))
    failed = total["wrong"] or total["deaths"] or failed_start or stuck or (code is None and stop_code != 0)
    log("RESULT: %s" % ("FAILED" if failed else "passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
