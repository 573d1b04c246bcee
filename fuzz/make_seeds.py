#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/;
indent_fuzz reads json_fuzz's (fuzz/CMakeLists.txt says which share).

Real inputs: envelopes, frames and handshake answers of a tarnel-sim run
(-rate 0 -count 200, read once with compression, once with a fresh window
per message and once without), the frames and keys of the unit tests' tables,
and a few documents at the JSON grammar's edges. Each seed is named after the
hash of its bytes, so running this again adds nothing twice.

    fuzz/make_seeds.py build/release/tarnel-sim
"""

import base64
import hashlib
import json
import os
import socket
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = "dGhlIHNhbXBsZSBub25jZQ=="  # the fuzz targets' fixed key
CHANNELS = "swaps,pools,inbound,mempool,mimir"
MAX_SEED = 4000  # libFuzzer's longest input follows the longest seed


def write(target, data):
    if isinstance(data, str):
        data = data.encode()
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()[:16]), "wb") as f:
        f.write(data)


# --- the simulator ------------------------------------------------------------

def start_sim(binary):
    proc = subprocess.Popen([binary, "-listen", "127.0.0.1:0", "-rate", "0", "-count", "200", "-quiet"],
                            stdout=subprocess.PIPE, text=True)
    url = proc.stdout.readline().strip()  # ws://127.0.0.1:PORT/tarnel
    host, port = url[len("ws://"):].split("/")[0].rsplit(":", 1)
    return proc, host, int(port)


def raw_session(host, port, extensions):
    """The whole answer of one connection: head and every frame, until the end."""
    request = (f"GET /tarnel?channels={CHANNELS} HTTP/1.1\r\nHost: {host}:{port}\r\n"
               "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-Websocket-Version: 13\r\n"
               f"Sec-Websocket-Key: {KEY}\r\n")
    if extensions:
        request += f"Sec-Websocket-Extensions: {extensions}\r\n"
    request += "\r\n"
    s = socket.create_connection((host, port), timeout=20)
    s.sendall(request.encode())
    data, answered = b"", False
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
        # Answer the close so that the server ends the stream.
        if not answered and b"\r\n\r\n" in data and closes(data[data.index(b"\r\n\r\n") + 4:]):
            s.sendall(bytes([0x88, 0x82, 1, 2, 3, 4, 0x03 ^ 1, 0xE8 ^ 2]))
            answered = True
    s.close()
    head_end = data.index(b"\r\n\r\n") + 4
    return data[:head_end], data[head_end:]


def frames_of(stream):
    """(first byte, payload, bytes) of each frame of a server's stream."""
    out, at = [], 0
    while at + 2 <= len(stream):
        b0, b1 = stream[at], stream[at + 1]
        n, size = b1 & 0x7F, 2
        if n == 126:
            n, size = struct.unpack(">H", stream[at + 2:at + 4])[0], 4
        elif n == 127:
            n, size = struct.unpack(">Q", stream[at + 2:at + 10])[0], 10
        out.append((b0, stream[at + size:at + size + n], stream[at:at + size + n]))
        at += size + n
    return out


def closes(stream):
    return any(b0 & 0x0F == 0x8 for b0, _, _ in frames_of(stream))


def inflate_all(frames):
    d = zlib.decompressobj(-15)
    messages = []
    for b0, payload, _ in frames:
        if b0 & 0x0F == 0x1:
            messages.append((d.decompress(payload + b"\x00\x00\xff\xff") if b0 & 0x40 else payload).decode())
    return messages


# --- inputs of each target ------------------------------------------------------

def frame(first, payload):
    n = len(payload)
    head = bytes([first, n]) if n < 126 else bytes([first, 126]) + struct.pack(">H", n)
    return head + payload


def deflate_messages(messages, fresh=False):
    c = zlib.compressobj(1, zlib.DEFLATED, -15)
    out = []
    for m in messages:
        data = c.compress(m) + c.flush(zlib.Z_SYNC_FLUSH)
        out.append(data[:-4])
        if fresh:
            c = zlib.compressobj(1, zlib.DEFLATED, -15)
    return out


def ws_frame_seeds(sessions):
    # flags: bit 0 compression, bit 1 fresh window, bits 2-3 the limit (3: 1 MiB)
    for flags, stream in sessions:
        cut, at = b"", 0
        for _, _, whole in frames_of(stream):
            if len(cut) + len(whole) > MAX_SEED:
                write("ws_frame", bytes([flags, 7]) + cut)
                cut = b""
                if at > 3:
                    break
                at += 1
                if flags & 1 and not flags & 2:
                    break  # later frames refer back to the window before them
            cut += whole
        if cut:
            write("ws_frame", bytes([flags, 7]) + cut)
    plain = 3 << 2
    table = [  # the protocol tests' frames
        b"\x81\x85\0\0\0\0hello", frame(0xA1, b"a"), frame(0x91, b"a"), frame(0xC1, b"a"), frame(0x83, b""),
        frame(0x09, b""), frame(0x89, b"p" * 126), frame(0x80, b"a"), frame(0x01, b"a") + frame(0x81, b"b"),
        frame(0x88, b"\x03"), frame(0x88, b"\x03\xED"), b"\x82\x7F\x80\0\0\0\0\0\0\0",
        frame(0x01, b"abc") + frame(0x89, b"hi") + frame(0x00, b"def") + frame(0x8A, b"unasked") +
        frame(0x80, b"ghi") + frame(0x82, b"x" * 300),
        frame(0x88, b"\x03\xE8bye") + frame(0x81, b"late"),
        frame(0x88, b"\x0f\xa0\x1b[31mred\xc2\x9b"),
        frame(0x81, b"y" * 200),
    ]
    for t in table:
        write("ws_frame", bytes([plain, 0]) + t)
        write("ws_frame", bytes([0, 3]) + t)  # the 125-byte limit
    first = b'{"channel":"mimir","type":"update","data":{"key":"HALTCHAINGLOBAL","value":0}}'
    second = b'{"channel":"mimir","type":"update","data":{"key":"HALTCHAINGLOBAL","value":1}}'
    a, b = deflate_messages([first, second])
    write("ws_frame", bytes([plain | 1, 2]) + frame(0x41, a[:5]) + frame(0x00, a[5:9]) + frame(0x80, a[9:]) +
          frame(0xC1, b))
    a, b = deflate_messages([first, second], fresh=True)
    write("ws_frame", bytes([plain | 3, 9]) + frame(0xC1, a) + frame(0xC1, b))
    write("ws_frame", bytes([plain | 1, 0]) + frame(0xC1, b"\xFF\xFF\xFF"))
    write("ws_frame", bytes([plain | 1, 0]) + frame(0xC9, b""))
    write("ws_frame", bytes([plain | 1, 0]) + frame(0x41, b"") + frame(0xC0, b""))
    final = zlib.compressobj(1, zlib.DEFLATED, -15)
    write("ws_frame", bytes([plain | 1, 5]) + frame(0xC1, final.compress(first) + final.flush()) +
          frame(0xC1, deflate_messages([second])[0]))
    bomb = zlib.compressobj(9, zlib.DEFLATED, -15)
    write("ws_frame", bytes([1, 1]) + frame(0xC1, (bomb.compress(b"\0" * 200000) + bomb.flush(zlib.Z_SYNC_FLUSH))[:-4]))


def handshake_seeds(heads):
    for offer, head in heads:
        write("handshake", bytes([offer]) + head)
    accept = base64.b64encode(hashlib.sha1((KEY + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
    base = b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n"
    for extra in [b"", b"Sec-WebSocket-Extensions: permessage-deflate\r\n",
                  b"Sec-WebSocket-Extensions: permessage-deflate; server_no_context_takeover; client_no_context_takeover\r\n",
                  b"Sec-WebSocket-Extensions: permessage-deflate; server_max_window_bits=10\r\n",
                  b"Sec-WebSocket-Extensions: permessage-deflate, x-webkit-deflate-frame\r\n",
                  b"Sec-WebSocket-Extensions: x-\x1b[2J\r\n",
                  b"Sec-WebSocket-Protocol: chat\r\n",
                  b"X-Folded: one\r\n  two\r\n"]:
        write("handshake", b"\x01" + base + extra + b"\r\n")
    write("handshake", b"\x00" + base.replace(b"\r\n", b"\n") + b"\n")
    write("handshake", b"\x01HTTP/1.1 301 Moved\r\nLocation: ws://x/\r\n\r\n")
    write("handshake", b"\x01HTTP/1.0 200 OK\r\n\r\n")
    write("handshake", b"\x01HTTP/1.1 101\r\nConnection: keep-alive, Upgrade\r\nUpgrade: WebSocket\r\n\r\n")
    write("handshake", b"\x01garbage\r\n\r\n")


def json_seeds(payloads):
    for p in payloads:
        write("json", p)
    edges = ["null", "true", "-0", "-12.5e+3", "1E-2", '""', '"\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00"',
             '"\\ud800"', '"\xff\xfe"', "{}", "[]", ' \t\r\n{ "a" : [ 1 , { } , [ ] ] }\n', '{"a":1,"a":2}',
             "[" * 40 + '"deep"' + "]" * 40, "01", "1.", "[1,]", '{"a"1}', '"\\u12G4"',
             '{"tx_id":"A","count":9223372036854775807,"ok":true,"data":{"x":[1]},"name":"n\\u00e9",'
             '"any":null,"\\u00fcnic\\u00f8de":"u","KIND":-9223372036854775808,"\\u212Aind":1}',
             '{"count":9223372036854775808,"ok":"yes","tx_id":5}']
    for e in edges:
        write("json", e)


def envelope_seeds(messages):
    for m in messages:
        write("envelope", m)
    for m in ["null", "{}", '{"channel":null,"type":null}', '{"CHANNEL":"swaps","Type":"new","DATA":[]}',
              '{"channel":"swaps","channel":"pools","data":1,"data":null}', '{"channel":1}',
              '{"\\u0063hannel":"mimir","type":"update","data":{"key":"K","value":"\\u001b[2J"}}',
              ' {"data":  {"a" : 1}  } ', '[{"channel":"swaps"}]']:
        write("envelope", m)


RENDER_CHANNELS = ["swaps", "pools", "inbound", "mempool", "mimir", "blocks", "", "mempool tx"]
RENDER_TYPES = ["new", "complete", "snapshot", "update", "new_tx", "set", "remove", "heartbeat", ""]


def name_byte(table, name):
    if name in table:
        return bytes([table.index(name)])
    raw = name.encode()
    return bytes([0xE0, len(raw)]) + raw


def render_seeds(envelopes):
    for i, e in enumerate(envelopes):
        data = json.dumps(e["data"], separators=(",", ":"), ensure_ascii=False).encode()
        write("render", name_byte(RENDER_CHANNELS, e["channel"]) + name_byte(RENDER_TYPES, e["type"]) +
              bytes([i % 256]) + data)
        if e["channel"] == "mempool" and isinstance(e["data"], dict) and "tx" in e["data"]:
            write("render", bytes([RENDER_CHANNELS.index("mempool tx"), 4, 0]) + base64.b64decode(e["data"]["tx"]))


MONITOR_CHANNELS = ["swaps", "pools", "inbound", "mempool", "mimir", "blocks", ""]
MONITOR_TYPES = ["new", "complete", "snapshot", "update", "new_tx", "set", "remove", "heartbeat", ""]
KEY_NAMES = ["q", "ctrl+c", "z", "/", "esc", "enter", "backspace", "p", "c", "j", "k", "up", "down", "pgup",
             "pgdown", "home", "end", "g", "G", "1", "2", "3", "4", "5", "a", "n", "h", "d", "tab", "shift+tab", "?"]


def monitor_event(e):
    data = json.dumps(e["data"], separators=(",", ":"), ensure_ascii=False).encode()
    return (b"\x00" + name_byte(MONITOR_CHANNELS, e["channel"]) + name_byte(MONITOR_TYPES, e["type"]) +
            struct.pack("<H", len(data)) + data)


def monitor_seeds(envelopes):
    key = lambda name: b"\x01" + bytes([KEY_NAMES.index(name)])
    typed = lambda raw: b"\x02" + bytes([len(raw)]) + raw
    size = lambda w, h: b"\x04" + bytes([w, h])
    connected, tick = b"\x06", b"\x05\x01\x01"
    session = b""
    for e in envelopes:
        if not session:
            session = b"\x00" + size(80, 24) + connected
        session += monitor_event(e) + tick
        if len(session) > MAX_SEED - 1000:
            write("monitor", session)
            session = b""
    events = b"".join(monitor_event(e) for e in envelopes[:6])
    for setup, steps in [
        (0, size(100, 30) + connected + events + key("/") + typed(b"btc") + key("enter") + key("k") + key("enter")),
        (4, size(60, 20) + events + key("p") + events + key("p") + key("c") + key("?") + key("q")),
        (8, size(1, 1) + events + size(0, 0) + events + size(2, 200) + b"\x07" + b"\x09"),
        (1, size(40, 10) + events + key("z") + key("1") + key("a") + key("2") + key("n") + key("d")),
        (2, size(120, 50) + b"\x08\x0emalformed \x1b[2J" + events + typed(b"\x1b[200~\n\x1b[201~")),
        (0, size(80, 24) + b"\x0a\x80\x00\x00" + struct.pack("<H", 2) + b"{}" + key("G") + key("pgup")),
        (0, size(80, 24) + key("/") + typed(b"\x1b[200~\t\x1b[201~") + typed(b"\x1b[200~\xc3\xa9\x1b[201~") + events),
    ]:
        write("monitor", bytes([setup]) + steps)


KEY_TABLE = [  # the key decoder tests' rows
    b"a", b"G?/1", b" ", "é".encode(), "界".encode(), "😀x".encode(), b"\r", b"\n", b"\t", b"\x7f", b"\x08",
    b"\x03", b"\x01\x1a", b"\0", b"\x1b", b"\x1b[A\x1b[B\x1b[C\x1b[D", b"\x1bOA\x1bOB\x1bOC\x1bOD",
    b"\x1b[H\x1b[F\x1bOH\x1bOF", b"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", b"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", b"\x1bOM",
    b"\x1b[Z", b"\x1bOP\x1bOQ\x1bOR\x1bOS", b"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", b"\x1b[15~\x1b[17~\x1b[18~\x1b[19~",
    b"\x1b[20~\x1b[21~\x1b[23~\x1b[24~", b"\x1b[[A\x1b[[E", b"\x1b[1;5A", b"\x1b[1;2B", b"\x1b[1;3C", b"\x1b[1;6D",
    b"\x1b[3;5~", b"\x1b[1;2P", b"\x1bO5A", b"\x1b[1;9Ax", b"\x1ba", b"\x1bA", b"\x1b\x03", b"\x1b\r",
    b"\x1b\xc3\xa9", b"\x1b\x1b[A", b"\x1b\x1b", b"\x1b[", b"\x1bO", b"\x1b\xffx", b"\x1b[99Xq", b"\x1b[99~q",
    b"\x1b[1;2;3Aq", b"\x1b[?1;2cq", b"\x1b[Iq\x1b[O", b"\x1b[<0;10;5Mq\x1b[<0;10;5m", b"\x1b[M abq",
    b"\x1b[12;40Rq", b"\x1b[2$yq", b"\x1b[31\x01q", b"\x1b[" + b"1" * 100 + b"mq", b"\x1bO~q", b"\xff\xfeq",
    b"\xc3q", b"\xe2\x82q", b"\x80\xbfq", b"\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80q", b"\xc2\x9bq",
    b"\x1b[200~hello world\x1b[201~", b"\x1b[200~one\r\ntwo\rthree\tfour\x1b[201~",
    b"\x1b[200~\x1b[A\x03x\xffy\x1b[201~", b"x\x1b[200~\xc3\xa9\x1b[201~y", b"\x1b[200~\x1b[201~q",
    b"\x1b[200~a\x1b[20~b\x1b[201~", b"\x1b[201~q",
]


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "release", "tarnel-sim")
    sessions, heads, messages = [], [], []
    for offer, extensions, flags in [(1, "permessage-deflate", 1), (1, "permessage-deflate; server_no_context_takeover", 3),
                                     (0, "", 0)]:
        proc, host, port = start_sim(binary)
        try:
            head, stream = raw_session(host, port, extensions)
        finally:
            proc.terminate()
            proc.wait()
        heads.append((offer, head))
        sessions.append((flags | 3 << 2, stream))
        if not messages:
            messages = inflate_all(frames_of(stream))
    envelopes = [json.loads(m) for m in messages]
    # A few dozen of each channel and type, not two hundred of the commonest.
    seen, picked = {}, []
    for m, e in zip(messages, envelopes):
        k = (e["channel"], e["type"])
        if seen.get(k, 0) < 6:
            seen[k] = seen.get(k, 0) + 1
            picked.append((m, e))
    envelope_seeds([m for m, _ in picked])
    json_seeds([json.dumps(e["data"], ensure_ascii=False) for _, e in picked])
    render_seeds([e for _, e in picked])
    monitor_seeds(envelopes)
    ws_frame_seeds(sessions)
    handshake_seeds(heads)
    for k in KEY_TABLE:
        write("keys", k if isinstance(k, bytes) else k.encode())
    print({t: len(os.listdir(os.path.join(HERE, "corpus", t))) for t in sorted(os.listdir(os.path.join(HERE, "corpus")))})


if __name__ == "__main__":
    main()
