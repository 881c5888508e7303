#!/usr/bin/env python3
"""Stands on addresses where no camera lives and records what the tool sends there.

    address_recorder.py --log FILE --ready FILE [--foreign ADDRESS] ADDRESS...

Listens on port 80 of every ADDRESS (inside a test's network namespace only). Each request's
head is logged as "ADDRESS METHOD PATH"; a connection that sends no request is logged as
"ADDRESS connect". The --foreign address answers with the description of another maker's
device; every other address never answers, as a silent host would. The ready file is written
once every socket listens. Runs until killed.
"""
import argparse
import selectors
import socket

DESCRIPTION = (
    b'<?xml version="1.0"?>\n<root><device>'
    b"<friendlyName>Printer</friendlyName><manufacturer>Acme</manufacturer>"
    b"<modelDescription>Printer</modelDescription><modelName>P-100</modelName>"
    b"<modelNumber>1.0</modelNumber><UDN>uuid:acme-0000-0a0b0c0d0e0f</UDN>"
    b"<presentationURL>http://{host}/</presentationURL></device></root>\n"
)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--foreign", default="")
    parser.add_argument("addresses", nargs="+")
    args = parser.parse_args()

    selector = selectors.DefaultSelector()
    for address in args.addresses:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((address, 80))
        listener.listen(16)
        selector.register(listener, selectors.EVENT_READ, ("listen", address, b"", 0))
    with open(args.ready, "w") as ready:
        ready.write("ready\n")
    log = open(args.log, "a", buffering=1)

    while True:
        for key, _ in selector.select():
            kind, address, head, requests = key.data
            if kind == "listen":
                connection, _ = key.fileobj.accept()
                selector.register(connection, selectors.EVENT_READ, ("read", address, b"", 0))
                continue
            connection = key.fileobj
            try:
                data = connection.recv(4096)
            except OSError:
                data = b""
            if not data:
                if requests == 0:
                    log.write(f"{address} connect\n")
                selector.unregister(connection)
                connection.close()
                continue
            head += data
            while b"\r\n\r\n" in head:
                request, head = head.split(b"\r\n\r\n", 1)
                words = request.split(b"\r\n", 1)[0].decode("latin-1").split(" ")
                log.write(f"{address} {' '.join(words[:2])}\n")
                requests += 1
                if address == args.foreign:
                    body = DESCRIPTION.replace(b"{host}", address.encode())
                    connection.sendall(
                        b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                        + str(len(body)).encode() + b"\r\n\r\n" + body)
            selector.modify(connection, selectors.EVENT_READ, ("read", address, head, requests))


if __name__ == "__main__":
    main()
