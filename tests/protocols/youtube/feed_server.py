#!/usr/bin/env python3
"""The video service of the tests: the account log-in, the uploads feed (Atom,
page by page), thumbnails, the category list, uploads with their metadata,
deletes, renames, the video-info page and the video streams, on 127.0.0.1.

usage: feed_server.py FOLDER PASSWORD
  prints the port it listens on as its first line. Every account name logs in
  with PASSWORD; each account has videos of its own, kept in memory and
  written to FOLDER/NAME.json after every change (title, description,
  keywords, category, private, size), so a test reads what the service holds.

Accounts whose names start with these words misbehave on purpose:
  endless    the uploads feed page never ends (entries for ever)
  hugethumb  starts with one video whose thumbnail announces gigabytes and sends them
  badnames   videos titled "a/b", ".." and "../../escape" besides "good"
  fail500    an upload is answered 500 after its body arrived
  short      a video stream announces more bytes than it sends
  full       the account starts with 45 videos (more than one page)
Any other account starts empty.
"""
import http.server
import json
import os
import re
import socketserver
import sys
import threading
import urllib.parse
import uuid
import xml.etree.ElementTree as ET

FOLDER = sys.argv[1]
PASSWORD = sys.argv[2]
UPLOADS = "/feeds/api/users/default/uploads"
ATOM = "http://www.w3.org/2005/Atom"
MEDIA = "http://search.yahoo.com/mrss/"
YT = "http://gdata.youtube.com/schemas/2007"
CATEGORIES = """<?xml version="1.0" encoding="UTF-8"?>
<app:categories xmlns:app="http://www.w3.org/2007/app" xmlns:atom="http://www.w3.org/2005/Atom"
  xmlns:yt="http://gdata.youtube.com/schemas/2007" fixed="yes"
  scheme="http://gdata.youtube.com/schemas/2007/categories.cat">
 <atom:category term="Film" label="Film &amp; Animation" xml:lang="en-US"><yt:assignable/></atom:category>
 <atom:category term="Autos" label="Autos &amp; Vehicles" xml:lang="en-US"><yt:assignable/></atom:category>
 <atom:category term="Movies" label="Movies" xml:lang="en-US"><yt:deprecated/></atom:category>
 <atom:category term="Music" label="Music" xml:lang="en-US"><yt:assignable/></atom:category>
</app:categories>
"""
LOCK = threading.Lock()
ACCOUNTS = {}  # name -> list of videos (dicts)
TOKENS = {}    # token -> name


def video_bytes(video_id, size):
    seed = video_id.encode()
    return (seed * (size // len(seed) + 1))[:size]


def new_video(title, size=1000, **more):
    video = {"id": uuid.uuid4().hex[:11], "title": title, "description": "", "keywords": "",
             "category": "", "private": False, "size": size, "duration": 3725,
             "uploaded": "2011-05-04T10:20:30.000Z"}
    video.update(more)
    return video


def account(name):
    if name not in ACCOUNTS:
        videos = []
        if name.startswith("badnames"):
            videos = [new_video(t) for t in ("a/b", "..", "../../escape", "good")]
        elif name.startswith("hugethumb"):
            videos = [new_video("big picture")]
        elif name.startswith("full"):
            videos = [new_video("clip %02d" % i) for i in range(1, 46)]
        ACCOUNTS[name] = videos
    return ACCOUNTS[name]


def save(name):
    with open(os.path.join(FOLDER, name + ".json"), "w") as out:
        json.dump(ACCOUNTS[name], out)


def escaped(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def entry_xml(base, video):
    vid = video["id"]
    return ("<entry><id>tag:youtube.com,2008:video:%s</id><published>%s</published>"
            "<title>%s</title>"
            "<link rel=\"edit\" href=\"%s%s/%s\"/>"
            "<media:group><media:title type=\"plain\">%s</media:title>"
            "<media:thumbnail url=\"%s/vi/%s/default.jpg\" height=\"90\" width=\"120\"/>"
            "<yt:duration seconds=\"%d\"/><yt:uploaded>%s</yt:uploaded><yt:videoid>%s</yt:videoid>"
            "</media:group></entry>\n") % (
        vid, video["uploaded"], escaped(video["title"]), base, UPLOADS, vid, escaped(video["title"]),
        base, vid, video["duration"], video["uploaded"], vid)


def feed_head():
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"%s\" xmlns:media=\"%s\" "
            "xmlns:yt=\"%s\"><title>Uploads</title>\n") % (ATOM, MEDIA, YT)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # A head and its body go out at once, not after the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def base(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def reply(self, status, body=b"", kind="text/plain"):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def user(self):
        found = re.match(r"GoogleLogin auth=(\S+)$", self.headers.get("Authorization", ""))
        return TOKENS.get(found.group(1)) if found else None

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/accounts/ClientLogin":
            form = urllib.parse.parse_qs(self.body().decode())
            name = form.get("Email", [""])[0]
            if form.get("Passwd", [""])[0] != PASSWORD or not name:
                return self.reply(403, "Error=BadAuthentication\n")
            token = uuid.uuid4().hex
            with LOCK:
                TOKENS[token] = name
                account(name)
            return self.reply(200, "SID=x\nLSID=y\nAuth=%s\n" % token)
        name = self.user()
        if name is None:
            self.body()
            return self.reply(401, "<errors><error>Token invalid</error></errors>")
        if self.headers.get("X-HTTP-Method-Override") == "PUT" and path.startswith(UPLOADS + "/"):
            return self.rename(name, path[len(UPLOADS) + 1:])
        if path == UPLOADS:
            return self.upload(name)
        self.body()
        self.reply(404, "no such feed")

    def rename(self, name, vid):
        entry = ET.fromstring(self.body())
        title = entry.find("{%s}group/{%s}title" % (MEDIA, MEDIA))
        with LOCK:
            for video in account(name):
                if video["id"] == vid and title is not None:
                    video["title"] = title.text or ""
                    save(name)
                    return self.reply(200, "<entry/>", "application/atom+xml")
        self.reply(404, "no such video")

    def upload(self, name):
        kind = self.headers.get("Content-Type", "")
        found = re.search(r'boundary="?([^";]+)"?', kind)
        data = self.body()
        if not kind.startswith("multipart/related") or not found:
            return self.reply(400, "not a multipart upload")
        mark = b"--" + found.group(1).encode()
        parts = [p for p in data.split(mark)[1:] if not p.startswith(b"--")]
        if len(parts) != 2:
            return self.reply(400, "an upload has two parts")
        meta = parts[0].split(b"\r\n\r\n", 1)[1].rsplit(b"\r\n", 1)[0]
        media = parts[1].split(b"\r\n\r\n", 1)[1]
        media = media[:-2] if media.endswith(b"\r\n") else media
        if name.startswith("fail500"):
            return self.reply(500, "The upload could not be stored.")
        group = ET.fromstring(meta).find("{%s}group" % MEDIA)

        def text(tag, ns=MEDIA):
            node = group.find("{%s}%s" % (ns, tag))
            return (node.text or "") if node is not None else ""
        video = new_video(text("title"), size=len(media), description=text("description"),
                          keywords=text("keywords"), category=text("category"),
                          private=group.find("{%s}private" % YT) is not None,
                          slug=self.headers.get("Slug", ""), bytes=media.hex())
        with LOCK:
            account(name).append(video)
            save(name)
        self.reply(201, "<entry xmlns=\"%s\"><title>%s</title></entry>" % (ATOM, escaped(video["title"])),
                   "application/atom+xml")

    def do_DELETE(self):
        path = urllib.parse.urlsplit(self.path).path
        name = self.user()
        if name is None:
            return self.reply(401, "Token invalid")
        with LOCK:
            videos = account(name)
            for video in list(videos):
                if path == UPLOADS + "/" + video["id"]:
                    videos.remove(video)
                    save(name)
                    return self.reply(200)
        self.reply(404, "no such video")

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        if parts.path == "/schemas/2007/categories.cat":
            return self.reply(200, CATEGORIES, "application/atomcat+xml")
        if parts.path == UPLOADS:
            name = self.user()
            if name is None:
                return self.reply(401, "<errors><error>Token invalid</error></errors>")
            if name.startswith("endless"):
                return self.endless_feed()
            start = int(query.get("start-index", ["1"])[0])
            count = int(query.get("max-results", ["25"])[0])
            with LOCK:
                page = account(name)[start - 1:start - 1 + count]
            text = feed_head() + "".join(entry_xml(self.base(), v) for v in page) + "</feed>\n"
            return self.reply(200, text, "application/atom+xml")
        found = re.match(r"/vi/([^/]+)/default\.jpg$", parts.path)
        if found:
            return self.thumbnail(found.group(1))
        if parts.path == "/get_video_info":
            return self.video_info(query.get("video_id", [""])[0])
        if parts.path == "/videoplayback":
            return self.stream(query.get("id", [""])[0])
        self.reply(404, "nothing here")

    def find(self, vid):
        with LOCK:
            for name, videos in ACCOUNTS.items():
                for video in videos:
                    if video["id"] == vid:
                        return name, video
        return None, None

    def endless_feed(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/atom+xml")
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            self.wfile.write(feed_head().encode())
            number = 0
            while True:
                number += 1
                self.wfile.write(entry_xml(self.base(), new_video("video %d" % number)).encode())
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def thumbnail(self, vid):
        name, video = self.find(vid)
        if video is None:
            return self.reply(404, "no such picture")
        if not name.startswith("hugethumb"):
            return self.reply(200, b"\x89PNG thumbnail of " + vid.encode(), "image/png")
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Content-Length", str(4 << 30))
        self.end_headers()
        block = b"\0" * 65536
        try:
            for _ in range((4 << 30) // len(block)):
                self.wfile.write(block)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def video_info(self, vid):
        name, video = self.find(vid)
        if video is None:
            return self.reply(200, "status=fail&errorcode=100&reason=Video+not+found")
        stream = "%s/videoplayback?id=%s&itag=18" % (self.base(), vid)
        streams = "url=%s&quality=medium&fallback_host=x&type=video/mp4&itag=18" % urllib.parse.quote(stream, safe="")
        streams = urllib.parse.quote(streams + "&tag=18", safe="")
        page = ("status=ok&video_id=%s&token=%s&title=%s&url_encoded_fmt_stream_map=%s&keywords=a,b&length=%d"
                % (vid, "tok" + vid, urllib.parse.quote(video["title"]), streams, video["duration"]))
        self.reply(200, page, "application/x-www-form-urlencoded")

    def stream(self, vid):
        name, video = self.find(vid)
        if video is None:
            return self.reply(404, "no such stream")
        data = bytes.fromhex(video["bytes"]) if "bytes" in video else video_bytes(vid, video["size"])
        self.send_response(200)
        self.send_header("Content-Type", "video/mp4")
        if name.startswith("short"):
            self.send_header("Content-Length", str(len(data) * 2))
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
