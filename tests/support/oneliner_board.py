#!/usr/bin/env python3
"""A board of another kind on the data echo, as far as one-liners go: it
posts and reads only the InterBBS one-liner convention, straight in a *.msg
echo area the tosser keeps.

  oneliner_board.py post AREA ADDRESS NAME BOARD LINE...
      One message: to IBBS1LINE, "InterBBS Oneliner", from NAME, with
      Author, Source and one Oneliner line for each LINE; local and not yet
      sent, numbered next in the area, for the tosser to scan out.
  oneliner_board.py read AREA
      Each Oneliner line of each message of the convention in the area, in
      the order filed, as "author|source|text".
"""
import os
import sys
import time


def numbers(area):
    found = []
    for name in os.listdir(area):
        stem, dot, ext = name.partition(".")
        if dot and ext.lower() == "msg" and stem.isdigit():
            found.append((int(stem), name))
    return sorted(found)


def field(text, size):
    raw = text.encode("cp437")[: size - 1]
    return raw + b"\0" * (size - len(raw))


def post(area, address, name, board, lines):
    zone, rest = address.split(":")
    net, node = rest.split("/")
    highest = max([n for n, _ in numbers(area)] + [1])
    serial = int(time.time()) & 0xFFFFFFFF
    header = (field(name, 36) + field("IBBS1LINE", 36) + field("InterBBS Oneliner", 72) +
              field(time.strftime("%d %b %y  %H:%M:%S"), 20) +
              bytes(4) + int(node).to_bytes(2, "little") + bytes(2) + int(net).to_bytes(2, "little") +
              bytes(12) + (0x0100).to_bytes(2, "little") + bytes(2))
    assert len(header) == 190
    body = "\x01MSGID: %d.fsx_dat@%s %08x\r" % (highest + 1, address, serial)
    body += "\x01CHRS: CP437 2\rAuthor: %s\rSource: %s\r" % (name, board)
    body += "".join("Oneliner: %s\r" % line for line in lines)
    body += "--- OnelinerScript\r * Origin: %s (%s)\r" % (board, address)
    path = os.path.join(area, "%d.msg" % (highest + 1))
    with open(path + ".tmp", "wb") as f:
        f.write(header + body.encode("cp437") + b"\0")
    os.rename(path + ".tmp", path)


def read(area):
    for _, name in numbers(area):
        with open(os.path.join(area, name), "rb") as f:
            data = f.read()
        to = data[36:72].split(b"\0")[0].decode("cp437")
        subject = data[72:144].split(b"\0")[0].decode("cp437")
        if to.upper() != "IBBS1LINE" and subject.lower() != "interbbs oneliner":
            continue
        text = data[190:].split(b"\0")[0].decode("cp437")
        author, source, oneliners = "", "", []
        for line in text.replace("\r\n", "\r").split("\r"):
            line = line.strip()
            key, colon, value = line.partition(":")
            if not colon:
                continue
            key, value = key.lower(), value.strip()
            if key == "author":
                author = value
            elif key == "source":
                source = value
            elif key == "oneliner":
                oneliners.append(value)
        for line in oneliners[:10]:
            print("%s|%s|%s" % (author, source, line))


if __name__ == "__main__":
    if len(sys.argv) >= 7 and sys.argv[1] == "post":
        post(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        sys.exit(__doc__)
