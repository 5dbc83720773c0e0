# A small HTTPS server for the update check's tests: serves a folder with
# Python's http.server and adds two answers no ordinary server gives. Prints
# its port on the first line once it listens.
#   https_server.py FOLDER CERT KEY
#   /nolength/NAME  the file's bytes without a Content-Length
#   /cut/NAME       announces the whole file, sends half of it and closes
import functools
import http.server
import os
import ssl
import sys

folder, cert, key = sys.argv[1:4]


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def special(self, prefix):
        path = os.path.join(folder, self.path[len(prefix):].lstrip("/"))
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        if self.path.startswith("/nolength/"):
            body = self.special("/nolength/")
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        if self.path.startswith("/cut/"):
            body = self.special("/cut/")
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        super().do_GET()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
