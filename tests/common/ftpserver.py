#!/usr/bin/python3
"""FTP server on 127.0.0.1 for the tests.

Started by the FtpServerProcess fixture. It listens on a port the system
chooses, prints "PORT <n>" on its first line of output once it accepts
connections, and serves until its standard input closes or it gets SIGTERM.
By default it lets anonymous users read the folder it serves and nothing
else.

Options:
  --root FOLDER          the folder served as "/"
  --throttle N           send and receive file and listing data at N bytes
                         per second
  --extra-name NAME      also list NAME in every folder listing (a name no file
                         system can hold, such as one with "/" in it); may be
                         given more than once
  --no-anonymous         refuse anonymous log-ons
  --user NAME:PASSWORD   an account that may read and write everywhere below
                         the root (the password may be empty); may be given
                         more than once
  --read-only PATH       a folder below the root (relative to it) that the
                         accounts of --user may only read; may be given more
                         than once
  --tls-cert FILE        offer explicit TLS ("AUTH TLS") with this
  --tls-key FILE         certificate chain and key
  --early-data-handshake let a client begin a data connection's TLS
                         handshake before its transfer command
  --data-tls-cert FILE   present this certificate chain and key on the
  --data-tls-key FILE    data connections instead (a client must refuse
                         a wrong one there as on the control connection)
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

READ = "elr"
READ_WRITE = "elradfmwMT"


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


def make_authorizer(args, root):
    authorizer = DummyAuthorizer()
    if not args.no_anonymous:
        authorizer.add_anonymous(root, perm=READ)
    for account in args.user:
        name, _, password = account.partition(":")
        authorizer.add_user(name, password, root, perm=READ_WRITE)
        for folder in args.read_only:
            authorizer.override_perm(name, os.path.join(root, folder), READ, recursive=True)
    return authorizer


def make_handler(args):
    if not args.tls_cert:
        handler = FTPHandler
        dtp = ThrottledDTPHandler
    else:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        handler = TLS_FTPHandler
        handler.certfile = args.tls_cert
        handler.keyfile = args.tls_key

        class EarlyHandshake:
            # pyftpdlib takes bytes on a data connection that has no
            # transfer yet for a dropped connection and closes it; a
            # handshake under way is read instead.
            def readable(self):
                if args.early_data_handshake and self._ssl_accepting:
                    return True
                return super().readable()

        data_context = None
        if args.data_tls_cert:
            from OpenSSL import SSL

            data_context = SSL.Context(handler.ssl_protocol)
            data_context.use_certificate_chain_file(args.data_tls_cert)
            data_context.use_privatekey_file(args.data_tls_key)
            if handler.ssl_options:
                data_context.set_options(handler.ssl_options)

        class DataCertificate:
            def secure_connection(self, ssl_context):
                super().secure_connection(data_context or ssl_context)

        class ThrottledTLSDTPHandler(EarlyHandshake, DataCertificate, TLS_DTPHandler, ThrottledDTPHandler):
            pass

        class PlainTLSDTPHandler(EarlyHandshake, DataCertificate, TLS_DTPHandler):
            pass

        dtp = ThrottledTLSDTPHandler if args.throttle > 0 else PlainTLSDTPHandler
    if args.throttle > 0:
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        handler.dtp_handler = dtp
    elif args.tls_cert:
        handler.dtp_handler = dtp
    return handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--extra-name", action="append", default=[])
    parser.add_argument("--no-anonymous", action="store_true")
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--read-only", action="append", default=[])
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--early-data-handshake", action="store_true")
    parser.add_argument("--data-tls-cert")
    parser.add_argument("--data-tls-key")
    args = parser.parse_args()

    logging.basicConfig(stream=sys.stderr, level=logging.INFO,
                        format="ftpserver: %(message)s")

    root = os.path.abspath(args.root)
    handler = make_handler(args)
    handler.authorizer = make_authorizer(args, root)
    handler.banner = "ZEV test server ready."
    # The tests check that a session ends a transfer it gave up with ABOR;
    # pyftpdlib logs only a few commands unless told.
    handler.log_cmds_list = handler.log_cmds_list + ["ABOR"]
    handler.abstracted_fs = ListingFS
    ListingFS.extra_names = args.extra_name

    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    threading.Thread(target=watch_stdin, daemon=True).start()
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
