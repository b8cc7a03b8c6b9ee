#!/usr/bin/python3
"""Anonymous, read-only FTP server on 127.0.0.1 for the tests.

Started by the FtpServerProcess fixture. It listens on a port the system
chooses, prints "PORT <n>" on its first line of output once it accepts
connections, and serves until its standard input closes or it gets SIGTERM.

Options:
  --root FOLDER        the folder served as "/"
  --throttle N         send file and listing data at N bytes per second
  --extra-name NAME    also list NAME in every folder listing (a name no file
                       system can hold, such as one with "/" in it); may be
                       given more than once
"""

import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class ListingFS(AbstractedFS):
    """A file system whose folder listings carry extra names."""

    extra_names = []

    def listdir(self, path):
        return list(super().listdir(path)) + list(ListingFS.extra_names)


def watch_stdin():
    # The fixture closes our standard input to stop us; a parent that dies
    # closes it as well, so no server outlives its test.
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--extra-name", action="append", default=[])
    args = parser.parse_args()

    logging.basicConfig(stream=sys.stderr, level=logging.INFO,
                        format="ftpserver: %(message)s")

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(os.path.abspath(args.root), perm="elr")

    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "ZEV test server ready."
    handler.abstracted_fs = ListingFS
    ListingFS.extra_names = args.extra_name
    if args.throttle > 0:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        handler.dtp_handler = dtp

    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    threading.Thread(target=watch_stdin, daemon=True).start()
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
