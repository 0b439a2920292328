#!/usr/bin/env python3
"""misfix --lsp measured as an editor uses it.

  lsp_client.py latency MISFIX DICTIONARY DOCUMENT [EDITS]
      Opens DOCUMENT (100 KB of the Bible), then makes EDITS one-character
      edits (default 500), each typed in a different place, waiting after each
      for the publishDiagnostics of its version; prints the median, the 90th
      percentile and the slowest time from the edit's write to the reading of
      the last bytes of that notification (its parsing by this client left
      out), in milliseconds.
  lsp_client.py memory MISFIX DICTIONARY DOCUMENT COUNT
      Opens COUNT copies of DOCUMENT (1 MB), waits for each one's diagnostics,
      and prints the server's resident memory (VmRSS) and its peak (VmHWM).
  lsp_client.py longline MISFIX DICTIONARY COUNT
      One line of COUNT misspellings, each after an emoji (UTF-16 positions),
      opened, then one edit at its start: the time to each publication; then
      the same line through `misfix -a` (its & offsets).  Counted from the
      line's start for each misspelling, 80,000 took a minute.
"""
import json
import os
import random
import statistics
import subprocess
import sys
import time


class Server:
    def __init__(self, misfix, dictionary):
        self.p = subprocess.Popen([misfix, "--lsp", "--no-personal", "-d", dictionary],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""
        self.arrived = 0.0  # when the bytes that completed the last message were read

    def send(self, message):
        body = json.dumps(message).encode()
        self.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.p.stdin.flush()

    def receive(self):
        # A bytearray grown in place, so that a large message costs its size
        # once, not once per piece read.
        if not isinstance(self.buffer, bytearray):
            self.buffer = bytearray(self.buffer)
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                length = int(self.buffer[:end].split(b":")[1])
                while len(self.buffer) < end + 4 + length:
                    self.read_more()
                body = bytes(self.buffer[end + 4:end + 4 + length])
                del self.buffer[:end + 4 + length]
                return json.loads(body)
            self.read_more()

    def read_more(self):
        chunk = os.read(self.p.stdout.fileno(), 1 << 20)
        if not chunk:
            raise SystemExit("the server ended")
        self.arrived = time.perf_counter()
        self.buffer += chunk

    def wait_for(self, test):
        while True:
            m = self.receive()
            if test(m):
                return m

    def start(self):
        self.send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
        self.wait_for(lambda m: m.get("id") == 1)
        self.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})

    def open(self, uri, text):
        self.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                   "params": {"textDocument": {"uri": uri, "languageId": "plaintext", "version": 1,
                                               "text": text}}})
        return self.wait_for(lambda m: published(m, uri, 1))

    def stop(self):
        self.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
        self.wait_for(lambda m: m.get("id") == 2)
        self.send({"jsonrpc": "2.0", "method": "exit"})
        self.p.wait()


def published(m, uri, version):
    return (m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri
            and m["params"].get("version") == version)


def latency(misfix, dictionary, document, edits=500):
    text = open(document, encoding="utf-8", errors="replace").read()
    lines = text.split("\n")
    server = Server(misfix, dictionary)
    server.start()
    server.open("file:///bible.txt", text)
    chosen = random.Random(25)
    times = []
    for version in range(2, edits + 2):
        line = chosen.randrange(len(lines))
        column = chosen.randrange(len(lines[line]) + 1)
        change = {"range": {"start": {"line": line, "character": column},
                            "end": {"line": line, "character": column}}, "text": "x"}
        lines[line] = lines[line][:column] + "x" + lines[line][column:]
        start = time.perf_counter()
        server.send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                     "params": {"textDocument": {"uri": "file:///bible.txt", "version": version},
                                "contentChanges": [change]}})
        server.wait_for(lambda m: published(m, "file:///bible.txt", version))
        # Until the notification was read whole; the client's parsing of it
        # is the editor's time, not the server's.
        times.append((server.arrived - start) * 1000)
    server.stop()
    times.sort()
    print("edits %d  median %.2f ms  p90 %.2f ms  slowest %.2f ms" % (
        len(times), statistics.median(times), times[int(len(times) * 0.9)], times[-1]))


def memory(misfix, dictionary, document, count):
    text = open(document, encoding="utf-8", errors="replace").read()
    server = Server(misfix, dictionary)
    server.start()
    for i in range(count):
        server.open("file:///doc%d.txt" % i, text)
    status = open("/proc/%d/status" % server.p.pid).read()
    fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
    print("documents %d of %d bytes  VmRSS %s  VmHWM %s" % (
        count, len(text.encode()), fields["VmRSS"].strip(), fields["VmHWM"].strip()))
    server.stop()


def longline(misfix, dictionary, count):
    line = "\U0001F600 teh " * count
    server = Server(misfix, dictionary)
    server.start()
    start = time.perf_counter()
    m = server.open("file:///long.txt", line + "\n")
    opened = time.perf_counter() - start
    start = time.perf_counter()
    server.send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                 "params": {"textDocument": {"uri": "file:///long.txt", "version": 2},
                            "contentChanges": [{"range": {"start": {"line": 0, "character": 0},
                                                          "end": {"line": 0, "character": 0}},
                                                "text": "x"}]}})
    server.wait_for(lambda m: published(m, "file:///long.txt", 2))
    edited = time.perf_counter() - start
    server.stop()
    start = time.perf_counter()
    subprocess.run([misfix, "-a", "--no-personal", "-d", dictionary], input=("!\n^" + line + "\n").encode(),
                   stdout=subprocess.DEVNULL, check=True)
    piped = time.perf_counter() - start
    print("%d misspellings on a line: open %.2f s, an edit %.2f s, the pipe %.2f s (%d diagnostics)" % (
        count, opened, edited, piped, len(m["params"]["diagnostics"])))


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "latency":
        latency(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]) if len(sys.argv) > 5 else 500)
    elif len(sys.argv) == 5 and sys.argv[1] == "longline":
        longline(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif len(sys.argv) == 6 and sys.argv[1] == "memory":
        memory(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    else:
        sys.exit(__doc__)
