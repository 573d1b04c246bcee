"""Handshakes that go wrong, redirects, TLS and protocol violations, as the
binary meets them."""

import base64
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import unittest

from peers.feed import FeedServer
from peers.handshake import accept_for, key_of
from peers.raw import RawServer
from program import run

FATAL = r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d failed to WebSocket dial: "


def answer(status="101 Switching Protocols", headers=None, accept=True):
    def respond(request):
        lines = [b"HTTP/1.1 " + status.encode()]
        default = {"Upgrade": "websocket", "Connection": "Upgrade"}
        if accept:
            default["Sec-WebSocket-Accept"] = accept_for(key_of(request)).decode()
        default.update(headers or {})
        for name, value in default.items():
            if value is not None:
                lines.append(f"{name}: {value}".encode())
        return b"\r\n".join(lines) + b"\r\n\r\n"
    return respond


class HandshakeFailures(unittest.TestCase):
    def test_each_failed_check_has_its_message(self):
        cases = [
            (answer("200 OK"), "expected handshake response status code 101 but got 200"),
            (answer(headers={"Connection": "keep-alive"}),
             'WebSocket protocol violation: Connection header "keep-alive" does not contain Upgrade'),
            (answer(headers={"Upgrade": "h2c"}),
             'WebSocket protocol violation: Upgrade header "h2c" does not contain websocket'),
            (answer(headers={"Sec-WebSocket-Accept": "bm9wZQ=="}),
             'WebSocket protocol violation: invalid Sec-WebSocket-Accept "bm9wZQ==", key "'),
            (answer(headers={"Sec-WebSocket-Protocol": "chat"}),
             'WebSocket protocol violation: unexpected Sec-WebSocket-Protocol from server: "chat"'),
            (answer(headers={"Sec-WebSocket-Extensions": "x-webkit-deflate-frame"}),
             "WebSocket protcol violation: unsupported extensions from server: "),
            (answer(headers={"Sec-WebSocket-Extensions": "permessage-deflate, permessage-deflate"}),
             "WebSocket protcol violation: unsupported extensions from server: "),
            (answer(headers={"Sec-WebSocket-Extensions": "permessage-deflate; foo"}),
             'unsupported permessage-deflate parameter: "foo"'),
        ]
        for respond, message in cases:
            with RawServer(respond) as server:
                status, out, err = run(["-raw", "-url", server.url()])
            self.assertEqual((status, out), (1, ""), message)
            self.assertRegex(err, FATAL + re.escape(message) + r"[^\n]*\n$")

    def test_an_openssl_that_cannot_work_fails_the_dial_with_its_reason(self):
        # Only OpenSSL's null provider: no random bytes, no digests.
        with tempfile.TemporaryDirectory() as d:
            conf = os.path.join(d, "openssl.cnf")
            with open(conf, "w") as f:
                f.write("openssl_conf = init\n[init]\nproviders = providers\n[providers]\nnull = null\n"
                        "[null]\nactivate = 1\n")
            with RawServer(answer()) as server:
                status, out, err = run(["-raw", "-url", server.url()], env={"OPENSSL_CONF": conf})
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, FATAL + "failed to generate Sec-WebSocket-Key: .+\n$")
        self.assertEqual(server.requests, [], "nothing is sent without a key")

    def test_checks_run_in_order(self):
        # A wrong status is reported before the headers are looked at.
        with RawServer(answer("403 Forbidden", headers={"Upgrade": None, "Connection": None})) as server:
            status, _, err = run(["-raw", "-url", server.url()])
        self.assertEqual(status, 1)
        self.assertIn("expected handshake response status code 101 but got 403", err)

    def test_accepted_parameters(self):
        for ext in ("permessage-deflate; server_no_context_takeover",
                    "permessage-deflate; server_max_window_bits=10; client_no_context_takeover"):
            # The server answers the upgrade, then hangs up: the stream ends at once.
            with RawServer(answer(headers={"Sec-WebSocket-Extensions": ext}), hang_up=True) as server:
                status, out, err = run(["-raw", "-url", server.url()])
            self.assertEqual((status, out, err), (0, "", ""), ext)

    def test_request_headers(self):
        with RawServer(answer("404 Not Found")) as server:
            run(["-raw", "-url", server.url()])
        head = server.requests[0].decode()
        self.assertTrue(head.startswith("GET /tarnel?channels=swaps,pools,inbound,mempool,mimir HTTP/1.1\r\n"), head)
        for header in ("User-Agent: mossgrove-tarnel/1.0.0", "Connection: Upgrade", "Upgrade: websocket",
                       "Sec-Websocket-Version: 13", "Sec-Websocket-Extensions: permessage-deflate"):
            self.assertRegex(head, "(?im)^" + re.escape(header) + "\r$")
        self.assertEqual(len(base64.b64decode(key_of(server.requests[0]), validate=True)), 16)
        self.assertNotRegex(head, "(?i)sec-websocket-protocol")


class Redirects(unittest.TestCase):
    def test_redirects_are_followed_to_the_feed(self):
        with FeedServer(['{"channel":"pools","type":"update","data":{}}']) as feed:
            # An http target, and a ws target that is mapped to http.
            for location in (feed.url(path="/moved?channels=pools").replace("ws:", "http:"), feed.url()):
                with RawServer(lambda r, loc=location: f"HTTP/1.1 302 Found\r\nLocation: {loc}\r\nContent-Length: 0\r\n\r\n".encode()) as hop:
                    status, out, err = run(["-raw", "-url", hop.url()])
                self.assertEqual((status, err), (0, ""))
                self.assertIn(" pools    update    ", out)
        self.assertEqual(feed.paths[0], "/moved?channels=pools")

    def test_a_redirect_loop_ends_the_dial(self):
        holder = {}
        with RawServer(lambda r: f"HTTP/1.1 307 Temporary Redirect\r\nLocation: {holder['url']}\r\n\r\n".encode()) as loop:
            holder["url"] = loop.url()
            status, out, err = run(["-raw", "-url", loop.url()])
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, FATAL + "failed to send handshake request: ")
        self.assertLessEqual(len(loop.requests), 11)


def make_ca(directory):
    """A throwaway certificate authority and a server certificate for
    127.0.0.1 and localhost, made with the openssl command."""
    def sh(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=directory)
    sh("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
       "-subj", "/CN=tarnel test CA")
    sh("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(directory, "san.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    sh("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
       "-out", "server.pem", "-days", "2", "-extfile", "san.ext")
    # The same key certified for another name only.
    with open(os.path.join(directory, "other.ext"), "w") as f:
        f.write("subjectAltName=DNS:elsewhere.example\n")
    sh("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
       "-out", "other.pem", "-days", "2", "-extfile", "other.ext")
    # The same key and names, valid for one day in 2020 only: the ca command
    # takes explicit dates where x509 takes only a number of days.
    with open(os.path.join(directory, "ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca = ca_section\n[ca_section]\ndatabase = index.txt\nnew_certs_dir = .\n"
                "serial = serial\ndefault_md = sha256\npolicy = any_name\n[any_name]\ncommonName = supplied\n")
    open(os.path.join(directory, "index.txt"), "w").close()
    with open(os.path.join(directory, "serial"), "w") as f:
        f.write("1000\n")
    sh("ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in", "server.csr",
       "-out", "expired.pem", "-startdate", "20200101000000Z", "-enddate", "20200102000000Z",
       "-extfile", "san.ext", "-notext")
    # A certificate for the right names that no authority signed.
    sh("req", "-x509", "-key", "server.key", "-out", "self.pem", "-days", "2", "-subj", "/CN=localhost",
       "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1")


class Tls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        make_ca(cls.dir)
        cls.ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        cls.ctx.load_cert_chain(os.path.join(cls.dir, "server.pem"), os.path.join(cls.dir, "server.key"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_wss_with_the_local_ca_is_accepted(self):
        with FeedServer(['{"channel":"inbound","type":"update","data":{}}'], ssl_context=self.ctx) as server:
            for host in ("127.0.0.1", "localhost"):
                url = server.url("wss").replace("127.0.0.1", host)
                status, out, err = run(["-raw", "-url", url], env={"SSL_CERT_FILE": os.path.join(self.dir, "ca.pem")})
                self.assertEqual((status, err), (0, ""), host)
                self.assertIn(" inbound  update    ", out)

    def test_wss_without_the_ca_is_refused(self):
        with FeedServer([], ssl_context=self.ctx) as server:
            status, out, err = run(["-raw", "-url", server.url("wss")])
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, FATAL + "failed to send handshake request: ")

    def test_a_certificate_for_another_name_is_refused(self):
        other = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        other.load_cert_chain(os.path.join(self.dir, "other.pem"), os.path.join(self.dir, "server.key"))
        with FeedServer([], ssl_context=other) as server:
            status, out, err = run(["-raw", "-url", server.url("wss")],
                                   env={"SSL_CERT_FILE": os.path.join(self.dir, "ca.pem")})
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, FATAL + "failed to send handshake request: ")


    def test_each_refused_certificate_names_the_tls_failure(self):
        # (what, certificate the server shows, whether the test CA is
        # trusted, host dialled, why the client refuses it)
        cases = [
            ("an authority the client does not trust", "server.pem", False, "127.0.0.1",
             "unable to get local issuer certificate"),
            ("a self-signed certificate", "self.pem", True, "localhost", "self-signed certificate"),
            ("an expired certificate", "expired.pem", True, "localhost", "certificate has expired"),
            ("an expired certificate for the address", "expired.pem", True, "127.0.0.1",
             "certificate has expired"),
            ("a certificate for another name", "other.pem", True, "localhost", "hostname mismatch"),
            ("a certificate for another address", "other.pem", True, "127.0.0.1", "IP address mismatch"),
        ]
        for what, cert, trusted, host, why in cases:
            with self.subTest(what):
                ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                ctx.load_cert_chain(os.path.join(self.dir, cert), os.path.join(self.dir, "server.key"))
                env = {"SSL_CERT_FILE": os.path.join(self.dir, "ca.pem")} if trusted else {}
                with FeedServer([], ssl_context=ctx) as server:
                    status, out, err = run(["-raw", "-url", server.url("wss").replace("127.0.0.1", host)], env=env)
                self.assertEqual((status, out), (1, ""))
                self.assertRegex(err, FATAL + re.escape(f"failed to send handshake request: TLS handshake with "
                                                        f"{host}:{server.port}: tls: certificate verify failed: "
                                                        f"{why}") + "\n$")

    def test_a_server_that_does_not_speak_tls(self):
        # It answers the client's hello with plain HTTP at once.
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        sock.listen(1)

        def serve():
            conn, _ = sock.accept()
            conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            conn.close()

        threading.Thread(target=serve, daemon=True).start()
        port = sock.getsockname()[1]
        status, out, err = run(["-raw", "-url", f"wss://127.0.0.1:{port}/tarnel"])
        sock.close()
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, FATAL + re.escape(f"failed to send handshake request: TLS handshake with "
                                                f"127.0.0.1:{port}: tls: ") + ".+\n$")


class ProtocolViolations(unittest.TestCase):
    def close_frame_after(self, frame):
        """Completes a good handshake, sends `frame`, and returns the close
        frame the client answers with (unmasked payload)."""
        got = {}

        def serve(sock):
            conn, _ = sock.accept()
            request = b""
            while b"\r\n\r\n" not in request:
                request += conn.recv(65536)
            conn.sendall(answer()(request))
            conn.sendall(frame)
            data = b""
            conn.settimeout(10)
            try:
                while len(data) < 2 or len(data) < 6 + (data[1] & 0x7F):
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            except OSError:
                pass
            if len(data) >= 6:
                mask, n = data[2:6], data[1] & 0x7F
                got["opcode"] = data[0] & 0x0F
                got["payload"] = bytes(b ^ mask[i % 4] for i, b in enumerate(data[6:6 + n]))
            conn.close()

        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        sock.listen(1)
        t = threading.Thread(target=serve, args=(sock,), daemon=True)
        t.start()
        status, out, err = run(["-raw", "-url", f"ws://127.0.0.1:{sock.getsockname()[1]}/tarnel"])
        t.join(10)
        sock.close()
        self.assertEqual((status, out, err), (0, "", ""))
        return got

    def test_violations_close_with_1002(self):
        frames = {
            "masked frame": b"\x81\x82\x01\x02\x03\x04" + bytes([ord("h") ^ 1, ord("i") ^ 2]),
            "reserved bit": b"\xa1\x02hi",
            "unknown opcode": b"\x83\x02hi",
            "fragmented ping": b"\x09\x00",
            "continuation first": b"\x80\x02hi",
        }
        for name, frame in frames.items():
            got = self.close_frame_after(frame)
            self.assertEqual(got.get("opcode"), 8, name)
            self.assertEqual(got["payload"][:2], (1002).to_bytes(2, "big"), name)

    def test_a_server_close_is_echoed(self):
        got = self.close_frame_after(b"\x88\x06\x03\xe9bye!")
        self.assertEqual((got.get("opcode"), got.get("payload")), (8, b"\x03\xe9bye!"))


if __name__ == "__main__":
    unittest.main()
