#!/usr/bin/env python3
"""The web example, examples/web, built from its installed copy against the installed package,
and served to curl and to a real browser: every file's bytes in each encoding and raw, the
headers a server owes (type, length, ETag, Vary, Content-Encoding), 304, 404 and HEAD, and a page
whose script fetches JSON and an image from the set.

Settings come from the environment (the CMake test registration sets them):
  DOLVENIX_PREFIX      the build installed there (the `installed` fixture)
  DOLVENIX_BUILD_DIR   the build tree [SOURCE_DIR/build]
  DOLVENIX_SOURCE_DIR  the source tree [the one this file is in]

Needs cmake, a C++ compiler, pkg-config with cpp-httplib, curl with gzip, brotli and zstd, and
chromium; each class skips, saying what is missing, without them.
"""
import gzip
import hashlib
import os
import re
import shutil
import socket
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # the source tree stays clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testlib  # noqa: E402

SOURCE = os.path.abspath(os.environ.get("DOLVENIX_SOURCE_DIR")
                         or os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
BUILD = os.path.abspath(os.environ.get("DOLVENIX_BUILD_DIR") or os.path.join(SOURCE, "build"))
PREFIX = os.path.abspath(os.environ.get("DOLVENIX_PREFIX") or os.path.join(BUILD, "test-install"))
EXAMPLE = os.path.join(PREFIX, "share", "doc", "dolvenix", "examples", "web")
TIME_LIMIT = 300

# The example's site, each file's path in the set and the type it is served with.
SITE_TYPES = {
    "index.html": "text/html; charset=utf-8",
    "style.css": "text/css; charset=utf-8",
    "app.js": "text/javascript; charset=utf-8",
    "data.json": "application/json; charset=utf-8",
    "img/dot.png": "image/png",
    "docs/index.html": "text/html; charset=utf-8",
}
# What curl asks for and which decoder reads what it gets back.
DECODERS = {
    "gzip": ["gzip", "-dc"],
    "br": ["brotli", "-dc"],
    "zstd": ["zstd", "-dcq"],
}


def headers_of(text: str) -> dict:
    """The header fields of curl's --dump-header output of one response, names in lower case."""
    fields = {}
    for line in text.splitlines()[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            fields[name.strip().lower()] = value.strip()
    return fields


class WebServer:
    """web_server on a free port of 127.0.0.1, for the length of a `with`."""

    def __init__(self, program):
        self.process = subprocess.Popen([program, "0"], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode()
        if not re.fullmatch(r"http://127\.0\.0\.1:[0-9]+/\n", line):
            self.process.kill()
            raise AssertionError("web_server's first line is %r, and it said %r"
                                 % (line, self.process.stderr.read()))
        self.url = line.strip()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.process.terminate()
        self.process.wait(timeout=TIME_LIMIT)


class BuiltExample(testlib.ScratchTest):
    """The example copied from the install and built once for a class of tests."""
    ctest_labels = ("install",)
    ctest_native_only = True
    ctest_fixtures = ("installed",)
    needs = ("cmake", "pkg-config")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        missing = [tool for tool in cls.needs if not shutil.which(tool)]
        if missing:
            raise unittest.SkipTest("needs " + ", ".join(missing))
        if testlib.run(["pkg-config", "--exists", "cpp-httplib"]).returncode != 0:
            raise unittest.SkipTest("needs cpp-httplib (Debian's libcpp-httplib-dev)")
        cls.example = os.path.join(cls.scratch, "web")
        shutil.copytree(EXAMPLE, cls.example)
        cls.site = os.path.join(cls.example, "site")
        build = os.path.join(cls.scratch, "build-web")
        for command in (["cmake", "-S", cls.example, "-B", build, "-G", "Ninja",
                         "-DCMAKE_PREFIX_PATH=" + PREFIX],
                        ["cmake", "--build", build]):
            result = testlib.run(command)
            if result.returncode != 0:
                raise AssertionError("%s failed:\n%s" % (" ".join(command), result.stdout))
        cls.program = os.path.join(build, "web_server")


class WebTest(BuiltExample):
    """The example served to curl."""
    needs = ("cmake", "pkg-config", "curl", "gzip", "brotli", "zstd")

    def setUp(self):
        self.server = WebServer(self.program)
        self.addCleanup(self.server.__exit__)

    def curl(self, path, *options):
        """The status, the header fields and the body of a GET (or what `options` make it)."""
        body_file = os.path.join(self.scratch, "body")
        result = subprocess.run(["curl", "--silent", "--show-error", "--dump-header", "-",
                                 "--output", body_file, "--max-time", "60", *options,
                                 self.server.url[:-1] + path],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, timeout=TIME_LIMIT)
        self.assertEqual(result.returncode, 0, result.stderr)
        head = result.stdout.decode("latin-1")
        status = int(head.split(" ", 2)[1])
        body = b""
        if os.path.exists(body_file):
            with open(body_file, "rb") as f:
                body = f.read()
            os.remove(body_file)
        return status, headers_of(head), body

    def raw(self, name):
        with open(os.path.join(self.site, name), "rb") as f:
            return f.read()

    def test_every_file_in_every_encoding(self):
        for name, media_type in SITE_TYPES.items():
            data = self.raw(name)
            etag = '"%s"' % hashlib.sha256(data).hexdigest()
            with self.subTest(name, encoding="none asked"):
                status, fields, body = self.curl("/" + name)
                self.assertEqual((status, body), (200, data))
                self.assertEqual((fields.get("content-type"), fields.get("etag"),
                                  fields.get("content-length"), fields.get("content-encoding")),
                                 (media_type, etag, str(len(data)), None))
            with self.subTest(name, encoding="--compressed"):
                status, fields, body = self.curl("/" + name, "--compressed")
                self.assertEqual((status, body), (200, data))
            sizes = {}
            for method, decoder in DECODERS.items():
                with self.subTest(name, encoding=method):
                    status, fields, body = self.curl("/" + name, "-H", "Accept-Encoding: " + method)
                    self.assertEqual(status, 200)
                    self.assertEqual(fields.get("etag"), etag)
                    self.assertEqual(fields.get("content-length"), str(len(body)))
                    if fields.get("content-encoding") is None:
                        self.assertEqual(body, data)
                        continue
                    self.assertEqual(fields["content-encoding"], method)
                    self.assertEqual(fields.get("vary"), "Accept-Encoding")
                    # Only a copy that saves at least 5 % is kept.
                    self.assertLessEqual(len(body), len(data) * 0.95)
                    decoded = subprocess.run(decoder, input=body, stdout=subprocess.PIPE,
                                             check=True, timeout=TIME_LIMIT).stdout
                    self.assertEqual(decoded, data)
                    sizes[method] = len(body)
                    if method == "gzip":
                        # Reproducible: no time and no name in the header.
                        self.assertEqual(body[4:8], b"\0\0\0\0")
                        self.assertEqual(body[3] & 0x08, 0)
            if sizes:
                with self.subTest(name, encoding="the smallest accepted"):
                    _, fields, body = self.curl("/" + name, "-H",
                                                "Accept-Encoding: gzip, br, zstd")
                    self.assertEqual(len(body), min(sizes.values()))

    def test_the_sites_text_files_have_copies(self):
        # The example would show nothing of COMPRESS otherwise.
        for name in ("index.html", "app.js", "style.css"):
            with self.subTest(name):
                _, fields, _ = self.curl("/" + name, "-H", "Accept-Encoding: gzip")
                self.assertEqual(fields.get("content-encoding"), "gzip")

    def test_requests_and_their_answers(self):
        index = self.raw("index.html")
        etag = '"%s"' % hashlib.sha256(index).hexdigest()
        cases = [
            # label, path, curl options, expected (status, body, header fields that must hold;
            # a field given None must be absent)
            ("the top is its index.html", "/", [], (200, index, {"content-type": SITE_TYPES["index.html"]})),
            ("a folder with a slash", "/docs/", [], (200, self.raw("docs/index.html"), {})),
            ("a folder without one", "/docs", [], (404, None, {})),
            ("no such file", "/missing.txt", [], (404, None, {"etag": None})),
            ("a file's ETag matches", "/index.html", ["-H", "If-None-Match: " + etag],
             (304, b"", {"etag": etag})),
            ("one of a list, weak", "/index.html", ["-H", 'If-None-Match: "x", W/' + etag],
             (304, b"", {})),
            ("another ETag", "/index.html", ["-H", 'If-None-Match: "0"'], (200, index, {})),
            ("q=0 refuses a method", "/index.html", ["-H", "Accept-Encoding: gzip;q=0"],
             (200, index, {"content-encoding": None, "vary": "Accept-Encoding"})),
            ("* takes what is not named", "/index.html", ["-H", "Accept-Encoding: *, br;q=0, zstd;q=0"],
             (200, None, {"content-encoding": "gzip"})),
            ("no copy of an image", "/img/dot.png", ["-H", "Accept-Encoding: gzip, br, zstd"],
             (200, self.raw("img/dot.png"), {"content-encoding": None, "vary": None})),
        ]
        for label, path, options, (status_expected, body_expected, fields_expected) in cases:
            with self.subTest(label):
                status, fields, body = self.curl(path, *options)
                self.assertEqual(status, status_expected)
                if body_expected is not None:
                    self.assertEqual(body, body_expected)
                for name, value in fields_expected.items():
                    self.assertEqual(fields.get(name), value, name)

    def raw_exchange(self, request: bytes) -> bytes:
        """All that the server sends back to one request on a connection that it closes."""
        port = int(self.server.url.rsplit(":", 1)[1].rstrip("/"))
        with socket.create_connection(("127.0.0.1", port), timeout=60) as connection:
            connection.sendall(request)
            received = b""
            while True:
                piece = connection.recv(65536)
                if not piece:
                    return received
                received += piece

    def test_head_has_the_headers_of_get_and_no_body(self):
        for label, encoding in (("raw", b""), ("gzip", b"Accept-Encoding: gzip\r\n")):
            with self.subTest(label):
                _, get_fields, get_body = self.curl("/app.js", "-H",
                                                    "Accept-Encoding: " + (label if encoding else ""))
                answer = self.raw_exchange(b"HEAD /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n" + encoding +
                                           b"Connection: close\r\n\r\n")
                head, separator, body = answer.partition(b"\r\n\r\n")
                self.assertEqual((head.split(b" ", 2)[1], separator, body), (b"200", b"\r\n\r\n", b""))
                fields = headers_of(head.decode("latin-1"))
                for name in ("content-length", "content-type", "content-encoding", "etag", "vary"):
                    self.assertEqual(fields.get(name), get_fields.get(name), name)
                self.assertEqual(fields["content-length"], str(len(get_body)))


class BrowserTest(BuiltExample):
    """A real browser loads the example's page: its script fetches JSON and an image from the
    set and writes what it got into the page, which the browser's dump of the page shows."""
    needs = ("cmake", "pkg-config", "chromium")

    def test_the_page_shows_what_its_script_fetched(self):
        browser = shutil.which("chromium")
        with WebServer(self.program) as server:
            command = [browser, "--headless", "--disable-gpu", "--no-first-run",
                       "--user-data-dir=" + os.path.join(self.scratch, "profile"),
                       "--virtual-time-budget=10000", "--dump-dom", server.url]
            if os.geteuid() == 0:
                command.insert(1, "--no-sandbox")
            result = testlib.run(command, merged=False, env=dict(os.environ, HOME=self.scratch))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('<p id="status">json: hello from the set, 6 files listed</p>', result.stdout)
        size = os.path.getsize(os.path.join(self.site, "img", "dot.png"))
        self.assertIn('<p id="image">image: %d bytes of image/png, a PNG</p>' % size, result.stdout)


if __name__ == "__main__":
    testlib.main()
