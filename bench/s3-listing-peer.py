#!/usr/bin/env python3
"""An S3 server of one bucket holding one folder of COUNT keys made as they are asked for, page
by page, so that a listing of more than a million keys needs no million objects on disk.

    bench/s3-listing-peer.py PORT_FILE COUNT FORMAT

Listens on a free port of 127.0.0.1, writes it to PORT_FILE, answers the bucket list with the
bucket "bench" and every GET of that bucket with the ListBucketResult page its prefix, marker,
max-keys and delimiter ask for. The bucket holds the folder "entries-COUNT/" of the keys
"entries-COUNT/" + FORMAT % n for n in 1..COUNT (the names sort as the numbers do). Requests are
not checked for their signature.
"""
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE_KEYS = 1000
MODIFIED = "2026-12-25T12:00:00.000Z"


def main():
    port_file, count, name_format = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    folder = "entries-%d/" % count

    def key(n):
        return folder + (name_format % n)

    def first_after(marker):
        """The number of the first key after `marker` (1 when there is none)."""
        if not marker.startswith(folder):
            return 1 if marker < folder else count + 1
        low, high = 1, count + 1
        while low < high:
            middle = (low + high) // 2
            if key(middle) <= marker:
                low = middle + 1
            else:
                high = middle
        return low

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def answer(self, status, body=b"", content_type="application/xml"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_HEAD(self):
            self.answer(404)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
            if url.path.strip("/") == "":
                self.answer(200, ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListAllMyBucketsResult><Owner><ID>o</ID>"
                                  "<DisplayName>o</DisplayName></Owner><Buckets><Bucket><Name>bench</Name>"
                                  "<CreationDate>%s</CreationDate></Bucket></Buckets></ListAllMyBucketsResult>"
                                  % MODIFIED).encode())
                return
            if url.path.strip("/") != "bench":
                self.answer(404)
                return
            prefix = query.get("prefix", "")
            marker = query.get("marker", "")
            delimiter = query.get("delimiter", "")
            most = min(int(query.get("max-keys", PAGE_KEYS) or PAGE_KEYS), PAGE_KEYS)
            parts = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>bench</Name>",
                     "<Prefix>%s</Prefix><Marker>%s</Marker><MaxKeys>%d</MaxKeys>" % (prefix, marker, most)]
            truncated = False
            last = ""
            if delimiter and not prefix.startswith(folder) and folder.startswith(prefix):
                # The bucket's top: the folder alone.
                if marker < folder:
                    parts.append("<CommonPrefixes><Prefix>%s</Prefix></CommonPrefixes>" % folder)
            elif prefix.startswith(folder) or folder.startswith(prefix):
                n = first_after(marker)
                end = min(n + most, count + 1)
                for number in range(n, end):
                    last = key(number)
                    if not last.startswith(prefix):
                        continue
                    parts.append("<Contents><Key>%s</Key><LastModified>%s</LastModified><ETag>\"d41d8cd98f00b204e98"
                                 "00998ecf8427e\"</ETag><Size>0</Size><StorageClass>STANDARD</StorageClass>"
                                 "</Contents>" % (last, MODIFIED))
                truncated = end <= count
            parts.append("<IsTruncated>%s</IsTruncated>" % ("true" if truncated else "false"))
            if truncated:
                parts.append("<NextMarker>%s</NextMarker>" % last)
            parts.append("</ListBucketResult>")
            self.answer(200, "".join(parts).encode())

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, *_):
            pass  # a client that hangs up early

    server = Server(("127.0.0.1", 0), Handler)
    with open(port_file, "w", encoding="ascii") as out:
        out.write("%d\n" % server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
