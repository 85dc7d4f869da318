#!/usr/bin/python3
"""Large forms shown back by the not-found page: the server's memory and its loop.

Against a running server (127.0.0.1:PORT, process PID), with web file STATIC:

  memory  5 clients at once (the connection limit) post a form of 1 MB to a missing page,
          which shows it back twice, as about 10 MB; the resident memory at rest, its
          highest sample while they are answered, its peak (VmHWM), and 10 s after they
          are gone.
  loop    4 clients post such a form; once all have sent it, a fifth asks for STATIC: its
          time to the last byte, the median of ROUNDS rounds. The form's page is built
          while the file is asked for; where that holds the loop, the file waits.

Prints one line per figure, "name value".

usage: bench/large_forms.py PORT PID STATIC [ROUNDS]
"""
import socket
import statistics
import sys
import threading
import time

port, pid, static = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5


def status_kb(field):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return -1


# Mostly quotes, each shown back as "&quot;", with Czech letters and the other characters
# that are escaped.
PIECE = '"' * 60 + "%C5%99%C3%A1dek" + "<&>'" + "+"
BODY = ("f=" + PIECE * (1024 * 1024 // len(PIECE) + 1))[: 1024 * 1024].encode()
HEAD = ("POST /missing.htm HTTP/1.1\r\nHost: bench\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        f"Content-Length: {len(BODY)}\r\n\r\n").encode()


def post(sent):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(HEAD + BODY)
        sent.release()
        while s.recv(1 << 16):
            pass


def run_posts(clients, while_sent=None):
    sent = threading.Semaphore(0)
    threads = [threading.Thread(target=post, args=(sent,)) for _ in range(clients)]
    for t in threads:
        t.start()
    result = None
    if while_sent:
        for _ in threads:
            sent.acquire()
        result = while_sent()
    return threads, result


def static_ms():
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(f"GET {static} HTTP/1.1\r\nHost: bench\r\n\r\n".encode())
        while s.recv(1 << 16):
            pass
    return (time.perf_counter() - start) * 1000


rest = status_kb("VmRSS")
with open(f"/proc/{pid}/clear_refs", "w") as f:
    f.write("5")
threads, _ = run_posts(5)
during = 0
while any(t.is_alive() for t in threads):
    during = max(during, status_kb("VmRSS"))
    time.sleep(0.002)
peak = status_kb("VmHWM")
time.sleep(10)
after = status_kb("VmRSS")
print(f"rest_mb {rest / 1024:.0f}")
print(f"during_mb {during / 1024:.0f}")
print(f"peak_mb {peak / 1024:.0f}")
print(f"after_mb {after / 1024:.0f}")

times = []
for _ in range(rounds):
    threads, ms = run_posts(4, static_ms)
    for t in threads:
        t.join()
    times.append(ms)
print(f"static_ms {statistics.median(times):.1f} ({min(times):.1f}–{max(times):.1f})")
