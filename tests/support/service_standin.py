#!/usr/bin/python3
"""A stand-in of the maker's service for the tests: HTTPS on 127.0.0.1, one process per test.

It answers the account requests as the service would, from what it keeps in memory (users, tokens,
devices, display names), and lets a test script any request's answer. Files (all given on the
command line):
  --state FILE    read at start: {"api_key": ..., "guest": ..., "users": {name: {"passphrase": ...,
                  "display_name": ..., "record": {...extra fields of the user information...}}}}
                  written after every request with what the service keeps now (plus "devices").
  --script FILE   read at every request when it changed: {"snapshot": [paths], "rules": [rule...]}.
                  A rule: {"request": name, "file": file_path of a "getFile" (that file only),
                  "times": n (first n matches only), "delay": seconds,
                  "status": code, "content_type": text, "body": JSON value or "body_text": text,
                  "truncate": true (announces more bytes than it sends and closes),
                  "drop": true (closes without an answer), "chunked": true (the body in chunks,
                  without Content-Length), "alter": true (the last byte of the body changed),
                  "announce": n (Content-Length n; the body repeated up to n bytes or until the
                  client goes), "headers": {name: value} (further headers of the answer, such as
                  "Location"), "drip": {"bytes": n, "every": seconds} (the body with its
                  Content-Length, n bytes at a time, each piece after that wait),
                  "keep_open": true (the connection stays open whatever the client asked, and
                  the answer does not say it closes), "idle_close": seconds (after this answer the
                  connection waits that long for the next request, then closes without a word)}.
                  A request is logged also when the client went away during the
                  answer; "sent" counts the body bytes written.
                  A rule without "status", "body" or "body_text" sends the answer the service
                  decided on when the request arrived, delayed, cut, chunked or altered as it says.
  --files DIR     the service's files: "getFile" answers with the bytes of DIR/<file_path>, a GET
                  of /<path> with those of DIR/<path> (404 when there is no such file).
                  The files named in "snapshot" are read when a request arrives and logged with it.
  --log FILE      one JSON line per request, written once it was answered: method, request name,
                  headers (a repeated one once, its values joined with ", "), body (as received),
                  fields (the body's keys in order), status (null when dropped), rule (index or
                  null), snapshot ({path: text or null}).
  --port-file F   the port it listens on, written once it listens.
  --closed FILE   one line appended each time a connection was closed after "idle_close".
"""

import argparse
import collections
import http.server
import json
import os
import secrets
import socket
import ssl
import sys
import threading
import time

LOCK = threading.Lock()


class Service:
    def __init__(self, state_file, script_file, log_file, files):
        self.files = files
        self.state_file = state_file
        self.script_file = script_file
        self.log_file = log_file
        with open(state_file, encoding="utf-8") as f:
            state = json.load(f)
        self.api_key = state.get("api_key", "")
        self.guest = state.get("guest", "")
        self.users = state.get("users", {})
        self.tokens = {}   # token -> user name, or None for the guest account
        self.devices = {}  # device_id -> {"description": ..., "user": ...}
        self.script_stamp = None
        self.script = {}
        self.rule_uses = collections.Counter()
        self.sequence = 0

    # ---- scripting -------------------------------------------------------------------------------
    def load_script(self):
        try:
            with open(self.script_file, "rb") as f:
                data = f.read()
        except OSError:
            data = b""
        if data != self.script_stamp:
            self.script_stamp = data
            self.script = json.loads(data) if data.strip() else {}
            self.rule_uses.clear()

    def pick_rule(self, name, file_path=None):
        for index, rule in enumerate(self.script.get("rules", [])):
            if rule.get("request") not in (None, name):
                continue
            if "file" in rule and rule["file"] != file_path:
                continue
            times = rule.get("times")
            if times is not None and self.rule_uses[index] >= times:
                continue
            self.rule_uses[index] += 1
            return index, rule
        return None, None

    def snapshot(self):
        out = {}
        for path in self.script.get("snapshot", []):
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    out[path] = f.read()
            except OSError:
                out[path] = None
        return out

    def save_state(self):
        state = {"api_key": self.api_key, "guest": self.guest, "users": self.users,
                 "tokens": self.tokens, "devices": self.devices}
        temp = self.state_file + ".tmp"
        with open(temp, "w", encoding="utf-8") as f:
            json.dump(state, f, ensure_ascii=False)
        os.replace(temp, self.state_file)

    def log(self, entry):
        with open(self.log_file, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    # ---- the service ---------------------------------------------------------------------------
    def file_bytes(self, relative):
        """The bytes of a file below the files folder, or None."""
        if not self.files or not relative:
            return None
        root = os.path.realpath(self.files)
        path = os.path.realpath(os.path.join(root, relative.lstrip("/")))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def answer(self, name, body):
        """(status, JSON value) of the service for one request."""
        if not isinstance(body, dict) or body.get("api_key") != self.api_key:
            return 403, {"result": False, "result_code": 1}
        token = body.get("token_id")
        if name == "getFile":
            data = self.file_bytes(body.get("file_path") or "")
            if data is None:
                return 404, {"result": False, "result_code": 404}
            return 200, data
        if name == "getClientVersionList":
            return 200, {"result": True, "additional_data": {}}
        if name == "login":
            user, passphrase = body.get("username"), body.get("passphrase")
            if self.guest and user == self.guest and passphrase == "":
                token = "guest-" + secrets.token_hex(8)
                self.tokens[token] = None
                return 200, {"result": True, "additional_data": {"token_id": token}}
            account = self.users.get(user)
            if account is None or account.get("passphrase") != passphrase:
                return 200, {"result": False, "result_code": 10}
            token = "user-" + secrets.token_hex(16)
            self.tokens[token] = user
            return 200, {"result": True, "additional_data": {"token_id": token}}
        if name == "registerUser":
            user = body.get("username")
            if not user or user in self.users:
                return 400, {"result": False, "result_code": 10}
            self.users[user] = {"passphrase": body.get("passphrase", ""),
                                "display_name": body.get("display_name", ""), "verified": False}
            return 200, {"result": True}
        if name in ("logout", "setDevice", "getUserInfo", "setUserDisplayName"):
            if token not in self.tokens:
                return 400, {"result": False, "result_code": 2}
            user = self.tokens[token]
            if name == "logout":
                del self.tokens[token]
                return 200, {"result": True}
            if name == "setDevice":
                self.devices[body.get("device_id", "")] = {"description": body.get("device_description"),
                                                          "user": user}
                return 200, {"result": True}
            if user is None:  # the guest account has no user information
                return 400, {"result": False, "result_code": 3}
            account = self.users[user]
            if name == "setUserDisplayName":
                account["display_name"] = body.get("display_name", "")
                return 200, {"result": True}
            record = {"username": user, "display_name": account.get("display_name", "")}
            record.update(account.get("record", {}))
            return 200, {"result": True, "additional_data": record}
        return 404, {"result": False, "result_code": 404}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None
    closed_file = ""
    wbufsize = 1 << 16  # an answer leaves in one piece when it is flushed

    def setup(self):
        self.request.settimeout(30)
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()

    def log_message(self, *args):
        pass

    def handle(self):
        # As the base class, and a connection an "idle_close" answer left open that then sees no
        # further request in its wait is closed here, and noted once it is.
        self.close_connection = True
        self.idle_close = None
        self.answered = False
        self.handle_one_request()
        while not self.close_connection:
            self.answered = False
            self.handle_one_request()
        if self.idle_close is not None and not self.answered:
            try:
                self.request.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            if self.closed_file:
                with LOCK, open(self.closed_file, "a", encoding="utf-8") as f:
                    f.write("closed\n")

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def handle_request(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        text = raw.decode("utf-8", errors="replace")
        try:
            pairs = json.loads(text, object_pairs_hook=lambda p: p) if text else None
        except ValueError:
            pairs = None
        fields = [k for k, _ in pairs] if isinstance(pairs, list) and all(
            isinstance(p, tuple) for p in pairs) else []
        try:
            body = json.loads(text) if text else None
        except ValueError:
            body = None
        name = self.path.split("?")[0].lstrip("/")
        service = self.service
        with LOCK:
            service.load_script()
            file_path = body.get("file_path") if isinstance(body, dict) else None
            index, rule = service.pick_rule(name, file_path)
            snapshot = service.snapshot()
        rule = rule or {}
        scripted = any(k in rule for k in ("status", "body", "body_text"))
        if not scripted and not rule.get("drop"):
            # The service decides when the request arrives; a delay only holds the answer back.
            with LOCK:
                if self.command == "GET":
                    data = service.file_bytes(name)
                    status, value = (200, data) if data is not None else (404, {"result": False})
                else:
                    status, value = service.answer(name, body)
                service.save_state()
            if isinstance(value, bytes):
                payload, content_type = value, "application/octet-stream"
            else:
                payload = json.dumps(value, ensure_ascii=False).encode("utf-8")
                content_type = "application/json"
        if rule.get("delay"):
            time.sleep(float(rule["delay"]))
        # A header sent more than once is logged as one, its values joined as HTTP reads them.
        headers = {}
        for key, value in self.headers.items():
            same = next((k for k in headers if k.lower() == key.lower()), None)
            if same is None:
                headers[key] = value
            else:
                headers[same] += ", " + value
        entry = {"method": self.command, "request": name,
                 "headers": headers,
                 "body": text, "fields": fields, "rule": index, "snapshot": snapshot}
        if rule.get("drop"):
            entry["status"] = None
            self.finish_entry(entry)
            self.close_connection = True
            try:
                self.request.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if scripted:
            status = int(rule.get("status", 200))
            if "body_text" in rule:
                payload = rule["body_text"].encode("utf-8")
            else:
                payload = json.dumps(rule.get("body", {"result": True}), ensure_ascii=False).encode("utf-8")
            content_type = rule.get("content_type", "application/json")
        if rule.get("alter") and payload:
            payload = payload[:-1] + bytes([payload[-1] ^ 0xFF])
        entry["status"] = status
        self.answered = True
        self.send_response(status)
        if rule.get("keep_open"):
            self.close_connection = False
        elif self.headers.get("Connection", "").lower() == "close":
            self.send_header("Connection", "close")  # as servers answer a client that asks to close
        if content_type:
            self.send_header("Content-Type", content_type)
        for header, value in rule.get("headers", {}).items():
            self.send_header(header, value)
        entry["sent"] = 0
        try:
            if rule.get("truncate"):
                self.send_header("Content-Length", str(len(payload) + 100))
                self.end_headers()
                self.wfile.write(payload[: len(payload) // 2])
                self.wfile.flush()
                entry["sent"] = len(payload) // 2
                self.close_connection = True
            elif rule.get("chunked"):
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for start in range(0, len(payload), 4096):
                    piece = payload[start:start + 4096]
                    self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                    entry["sent"] += len(piece)
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
            elif rule.get("drip"):
                piece, every = int(rule["drip"].get("bytes", 1)), float(rule["drip"].get("every", 1))
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.flush()
                while entry["sent"] < len(payload):
                    time.sleep(every)
                    self.wfile.write(payload[entry["sent"]:entry["sent"] + piece])
                    self.wfile.flush()
                    entry["sent"] = min(len(payload), entry["sent"] + piece)
            elif rule.get("announce"):
                announced = int(rule["announce"])
                self.send_header("Content-Length", str(announced))
                self.end_headers()
                piece = (payload or b"x") * max(1, 65536 // max(1, len(payload or b"x")))
                while entry["sent"] < announced:
                    part = piece[: announced - entry["sent"]]
                    self.wfile.write(part)
                    entry["sent"] += len(part)
                self.wfile.flush()
            else:
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)
                self.wfile.flush()
                entry["sent"] = len(payload)
        except (OSError, ssl.SSLError):
            entry["client_gone"] = True
            self.close_connection = True
        if rule.get("idle_close") and not self.close_connection:
            self.idle_close = float(rule["idle_close"])
            self.request.settimeout(self.idle_close)
        self.finish_entry(entry)

    def finish_entry(self, entry):
        with LOCK:
            self.service.sequence += 1
            entry["sequence"] = self.service.sequence
            self.service.log(entry)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        sock, address = self.socket.accept()
        return sock, address

    def process_request_thread(self, request, client_address):
        # The TLS handshake runs in the request's own thread, so a client that refuses the
        # certificate (or never speaks) holds up nobody else.
        try:
            request.settimeout(30)
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            self.shutdown_request(request)
            return
        super().process_request_thread(tls, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--files", default="")
    parser.add_argument("--closed", default="")
    args = parser.parse_args()
    Handler.closed_file = args.closed

    Handler.service = Service(args.state, args.script, args.log, args.files)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", 0), Handler, context)
    temp = args.port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temp, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
