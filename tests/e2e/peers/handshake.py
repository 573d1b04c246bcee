"""The server's side of the WebSocket upgrade, what every peer that answers
it by hand needs: the key the client sent and the accept that answers it."""

import base64
import hashlib
import re

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def key_of(request):
    """The Sec-WebSocket-Key of a request head, as bytes (empty without one)."""
    m = re.search(rb"(?im)^sec-websocket-key:\s*(\S+)\r$", request)
    return m.group(1) if m else b""


def accept_for(key):
    """The Sec-WebSocket-Accept for a key, both bytes."""
    return base64.b64encode(hashlib.sha1(key + GUID).digest())
