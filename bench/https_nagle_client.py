"""An HTTPS client as most scripts and tools are: Nagle's algorithm left on (no
TCP_NODELAY), a new connection for every request, the session of the one before resumed.

    https_nagle_client.py PORT PATH VERSION MODE COUNT

VERSION is 1.3 or 1.2. MODE "get" asks GET PATH and times the connection, the handshake,
the request and the whole answer; "continue" posts a small form to PATH with "Expect:
100-continue", times the same up to the interim answer "100 Continue" (as curl's time to
the first byte), and then sends the form and reads the rest. Prints the median and the
slowest time of a request in ms."""
import socket
import ssl
import statistics
import sys
import time


def read_head(conn, data):
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            break
        data += piece
    return data


def read_to_end(conn, data):
    while True:
        try:
            piece = conn.recv(65536)
        except (ssl.SSLEOFError, ConnectionResetError):
            break
        if not piece:
            break
        data += piece
    return data


def ask(port, path, mode, context, session):
    """Answers the session to resume next and the time the exchange took in ms."""
    started = time.perf_counter()
    conn = context.wrap_socket(socket.create_connection(("127.0.0.1", port)), session=session)
    if mode == "get":
        conn.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode())
        answer = read_to_end(conn, b"")
        took = time.perf_counter() - started
    else:
        form = b"a=1&b=2"
        conn.sendall(f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\n"
                     f"Content-Length: {len(form)}\r\nExpect: 100-continue\r\n\r\n".encode())
        answer = read_head(conn, b"")
        took = time.perf_counter() - started
        if not answer.startswith(b"HTTP/1.1 100 Continue\r\n"):
            sys.exit(f"no interim answer from port {port}: {answer[:80]!r}")
        conn.sendall(form)
        answer = read_to_end(conn, answer)
    if b"200 OK" not in answer:
        sys.exit(f"no answer from port {port}: {answer[:80]!r}")
    session = conn.session
    conn.close()
    return session, took * 1000


def main():
    port, path, version, mode, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    context.minimum_version = context.maximum_version = (
        ssl.TLSVersion.TLSv1_3 if version == "1.3" else ssl.TLSVersion.TLSv1_2)
    session, _ = ask(port, path, mode, context, None)  # the session to resume
    times = []
    for _ in range(count):
        session, took = ask(port, path, mode, context, session)
        times.append(took)
    print(f"{statistics.median(times):.2f} {max(times):.2f}")


main()
