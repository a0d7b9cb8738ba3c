"""One HandleEvent call with an event ID of the given size in MiB, sent on the wire by hand (no D-Bus
bindings, and an argument far past what a command line takes), as an abusive client would.

Usage: huge_scripting_call.py MIB TIMEOUT_S
Prints "error NAME" or "reply" for the answer, or "no answer" when the bound passes first."""

import os
import socket
import struct
import sys


def pad(data, n):
    return data + b"\0" * (-len(data) % n)


def text(value, short=False):
    value = value.encode() if isinstance(value, str) else value
    size = bytes([len(value)]) if short else struct.pack("<I", len(value))
    return size + value + b"\0"


class Bus:
    def __init__(self, address):
        keys = dict(part.split("=", 1) for part in address.split(":", 1)[1].split(","))
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(keys["path"] if "path" in keys else "\0" + keys["abstract"])
        self.sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
        if not self.sock.recv(4096).startswith(b"OK"):
            raise RuntimeError("the bus refused the login")
        self.sock.sendall(b"BEGIN\r\n")
        self.serial = 0
        self.pending = b""
        self.answer(self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "Hello", b"", ""))

    def call(self, destination, path, interface, member, body, signature):
        self.serial += 1
        fields = b""
        for code, kind, value in ((1, b"o", path), (2, b"s", interface), (3, b"s", member),
                                  (6, b"s", destination), (8, b"g", signature)):
            if value:
                fields = pad(fields, 8) + bytes([code]) + text(kind, True) + text(value, kind == b"g")
        head = b"l\x01\x00\x01" + struct.pack("<III", len(body), self.serial, len(fields)) + fields
        self.sock.sendall(pad(head, 8) + body)
        return self.serial

    def read(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise EOFError("the bus closed the connection")
            self.pending += chunk
        data, self.pending = self.pending[:n], self.pending[n:]
        return data

    def answer(self, serial):
        """The reply to serial: (True, "") for a return, (False, error name) for an error."""
        while True:
            _, kind, _, _, body_size, _, fields_size = struct.unpack("<cBBBIII", self.read(16))
            fields = self.read(fields_size + (-(16 + fields_size) % 8))
            self.read(body_size)
            i, reply_to, error = 0, None, ""
            while i < fields_size:
                i += -i % 8
                code, sig_size = fields[i], fields[i + 1]
                kind_code = fields[i + 2:i + 2 + sig_size]
                i += 3 + sig_size
                if kind_code in (b"s", b"o"):
                    i += -i % 4
                    size = struct.unpack("<I", fields[i:i + 4])[0]
                    value = fields[i + 4:i + 4 + size]
                    i += 5 + size
                elif kind_code == b"g":
                    value = fields[i + 1:i + 1 + fields[i]]
                    i += 2 + fields[i]
                else:
                    i += -i % 4
                    value = struct.unpack("<I", fields[i:i + 4])[0]
                    i += 4
                if code == 5:
                    reply_to = value
                if code == 4:
                    error = value.decode()
            if reply_to == serial and kind in (2, 3):
                return kind == 2, error


def main():
    size = int(float(sys.argv[1]) * (1 << 20))
    bus = Bus(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    bus.sock.settimeout(float(sys.argv[2]))
    body = pad(text("Crln"), 4) + text(b"x" * size)
    serial = bus.call("com.Pelorant.cirrulon", "/com/Pelorant/cirrulon",
                      "com.Pelorant.cirrulon.Scripting", "HandleEvent", body, "ss")
    try:
        replied, error = bus.answer(serial)
    except socket.timeout:
        print("no answer")
        return 1
    print("reply" if replied else "error " + error)
    return 0


if __name__ == "__main__":
    sys.exit(main())
