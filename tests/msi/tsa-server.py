#!/usr/bin/env python3
"""A throw-away RFC 3161 timestamp server for the signing tests, on 127.0.0.1.

    tsa-server.py CONFIG KEY CERT [ANSWERS]

Each request (a DER TimeStampReq POSTed, as osslsigncode -ts sends it) is answered by
"openssl ts -reply" with CONFIG, KEY and CERT. After ANSWERS requests (default: no limit)
every further one gets 503, as from a server that went away mid-release. Prints the port,
then serves until killed.
"""
import http.server
import subprocess
import sys
import tempfile

config, key, cert = sys.argv[1:4]
answers = int(sys.argv[4]) if len(sys.argv) > 4 else -1


class Handler(http.server.BaseHTTPRequestHandler):
    served = 0

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if answers >= 0 and Handler.served >= answers:
            self.send_error(503, "no more answers")
            return
        Handler.served += 1
        with tempfile.NamedTemporaryFile(suffix=".tsq") as query:
            query.write(body)
            query.flush()
            reply = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config, "-queryfile", query.name,
                 "-inkey", key, "-signer", cert],
                capture_output=True)
        if reply.returncode != 0:
            sys.stderr.write(reply.stderr.decode(errors="replace"))
            self.send_error(500, "openssl ts failed")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, format, *args):
        sys.stderr.write("tsa-server: " + format % args + "\n")


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
