#!/usr/bin/env python3
"""A scripted FTP server that answers like a DOS-style (Windows) server, for
checking the drive button and the drive sheet in the real program: its folders
are drive paths ("C:\\data"), its listings are in the DOS format, and it holds
two drives, C: and D:. Plain FTP, passive mode only, one folder tree in memory;
it stores nothing.

usage: dos-ftp-server.py PORT   (listens on 127.0.0.1; any user and password)
"""
import socket
import socketserver
import sys
import threading

TREE = {
    "C:\\": ["data", "Windows"],
    "C:\\data": ["Projects", "readme.txt"],
    "C:\\data\\Projects": ["plan.txt"],
    "C:\\Windows": [],
    "D:\\": ["Backups", "Photos", "notes.txt"],
    "D:\\Backups": [],
    "D:\\Photos": [],
}
START = "C:\\data"


def is_folder(path):
    return path in TREE


def joined(cwd, name):
    if len(name) >= 2 and name[1] == ":":
        path = name.replace("/", "\\")
    elif name.startswith("/") or name.startswith("\\"):
        path = cwd[:2] + "\\" + name.strip("/\\").replace("/", "\\")
    else:
        path = cwd.rstrip("\\") + "\\" + name.replace("/", "\\")
    parts = []
    for part in path[3:].split("\\"):
        if part in ("", "."):
            continue
        if part == "..":
            if parts:
                parts.pop()
            continue
        parts.append(part)
    drive = path[0].upper() + ":\\"
    return drive + "\\".join(parts) if parts else drive


def listing(path):
    lines = []
    for name in TREE.get(path, []):
        child = joined(path, name)
        if is_folder(child):
            lines.append("12-24-26  11:57PM       <DIR>          %s" % name)
        else:
            lines.append("12-24-26  11:57PM                  %d %s" % (len(name) * 10, name))
    return "".join(line + "\r\n" for line in lines)


class Session(socketserver.StreamRequestHandler):
    def reply(self, text):
        self.wfile.write((text + "\r\n").encode("latin-1"))

    def handle(self):
        self.cwd = START
        self.passive = None
        self.reply("220 Microsoft FTP Service")
        for raw in self.rfile:
            line = raw.decode("latin-1").rstrip("\r\n")
            verb, _, argument = line.partition(" ")
            verb = verb.upper()
            if verb == "USER":
                self.reply("331 Password required")
            elif verb == "PASS":
                self.reply("230 User logged in.")
            elif verb == "SYST":
                self.reply("215 Windows_NT")
            elif verb == "PWD" or verb == "XPWD":
                self.reply('257 "%s" is current directory.' % self.cwd)
            elif verb in ("CWD", "XCWD"):
                target = joined(self.cwd, argument)
                if is_folder(target):
                    self.cwd = target
                    self.reply("250 CWD command successful.")
                else:
                    self.reply("550 The system cannot find the file specified.")
            elif verb in ("CDUP", "XCUP"):
                self.cwd = joined(self.cwd, "..")
                self.reply("250 CWD command successful.")
            elif verb in ("TYPE", "MODE", "STRU", "OPTS", "NOOP", "ALLO"):
                self.reply("200 Command okay.")
            elif verb == "PASV":
                self.open_passive()
            elif verb in ("LIST", "NLST"):
                self.send_listing(verb, argument)
            elif verb == "QUIT":
                self.reply("221 Goodbye.")
                return
            else:
                self.reply("500 '%s': command not understood." % verb)

    def open_passive(self):
        if self.passive:
            self.passive.close()
        self.passive = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.passive.bind(("127.0.0.1", 0))
        self.passive.listen(1)
        port = self.passive.getsockname()[1]
        self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port >> 8, port & 0xFF))

    def send_listing(self, verb, argument):
        if not self.passive:
            self.reply("425 Use PASV first.")
            return
        words = [w for w in argument.split() if not w.startswith("-")]
        path = joined(self.cwd, words[0]) if words else self.cwd
        self.reply("125 Data connection already open; Transfer starting.")
        data, _ = self.passive.accept()
        if verb == "NLST":
            body = "".join(name + "\r\n" for name in TREE.get(path, []))
        else:
            body = listing(path)
        data.sendall(body.encode("latin-1"))
        data.close()
        self.passive.close()
        self.passive = None
        self.reply("226 Transfer complete.")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with Server(("127.0.0.1", int(sys.argv[1])), Session) as server:
        print("dos-ftp-server: listening on 127.0.0.1:%s" % sys.argv[1], flush=True)
        server.serve_forever()
