#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/: a few well-formed inputs per target,
for libFuzzer to start its mutations from. Run again after changing them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc8(data):
    """The link's CRC-8: polynomial 0x31 reflected, initial value 0xFF, no final XOR."""
    crc = 0xFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8C if crc & 1 else crc >> 1
    return crc


def frame(code, first, second):
    body = bytes([ord(code)]) + struct.pack(">II", first & 0xFFFFFFFF, second & 0xFFFFFFFF)
    return body + bytes([crc8(body)])


def blocks(data, damaged=()):
    """A data phase the console sends: each block then its CRC; a damaged block goes
    once with a byte flipped (the CRC still that of the true data), then again."""
    out = b""
    for number, at in enumerate(range(0, len(data), 2048), start=1):
        block = data[at:at + 2048]
        if number in damaged:
            bad = bytearray(block)
            bad[len(bad) // 2] ^= 0xFF
            out += bytes(bad) + bytes([crc8(block)])
        out += block + bytes([crc8(block)])
    return out


def request(code, first, second, data=b"", host_sends=None):
    """0x10, the frame, then the console's side of the data phase: the data it sends,
    or for a read the CRC bytes of the blocks the host sends."""
    out = b"\x10" + frame(code, first, second) + data
    if host_sends is not None:
        for at in range(0, len(host_sends), 2048):
            out += bytes([crc8(host_sends[at:at + 2048])])
    return out


def name(text):
    raw = text.encode() + b"\0"
    return len(raw), blocks(raw)


def write(target, label, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, label), "wb") as f:
        f.write(data)


def pcdrv():
    length, sent = name("a.txt")
    hello = b"hello, console"
    write("pcdrv", "create-write-seek-read",
          b"boot\n" + request("I", 0, 0) + request("C", 0, length, sent)
          + request("W", 2, len(hello), blocks(hello)) + request("S", 2, 0)
          + request("R", 2, len(hello), host_sends=hello) + request("S", 0x02000002, 0)
          + request("c", 2, 0))
    big = bytes((i * 7 + 3) & 0xFF for i in range(5000))
    length, sent = name("sub\\..\\big.bin")
    write("pcdrv", "damaged-blocks",
          request("C", 0, length, sent) + request("W", 2, len(big), blocks(big, damaged=(2,)))
          + request("S", 0x01000002, 0xFFFFF000) + request("R", 2, 3000, host_sends=big[904:3904])
          + request("c", 2, 0))
    parts = b""
    for text in ("../x", "/etc/passwd", "a/../../x", "..\\..\\x", "ok.txt"):
        length, sent = name(text)
        parts += request("O", 1, length, sent)
    write("pcdrv", "names", parts + request("O", 0, 3, blocks(b"abc")) + request("C", 0, 0))
    # A write 2 GiB into a file: it fails (the target bounds file sizes) and is answered.
    length, sent = name("far.bin")
    write("pcdrv", "far-seek", request("C", 0, length, sent) + request("S", 2, 0x7FFFF000)
          + request("W", 2, 16, blocks(b"0123456789abcdef")) + request("c", 2, 0))
    write("pcdrv", "bad-frames", b"\x10" + frame("I", 0, 0)[:9] + b"\x00" + request("X", 1, 2)
          + b"\x10\x49\x00" + request("c", 16, 0))


def cli():
    cases = [
        ["-u", "-f", "file.bin", "-a", "0x80010000"],
        ["-d", "-f", "out.bin", "-a", "80020000", "-s", "4096"],
        ["-v", "0", "0", "1024", "512", "-f", "shot.png"],
        ["-r", "-e", "-f", "program.exe", "-c", "-p", "served"],
        ["-w", "-f", "cart.rom", "-s", "-5"],
        ["-v", "1000", "500", "25", "13"],
    ]
    for number, args in enumerate(cases, start=1):
        write("cli", "args-%d" % number, b"\0".join(a.encode() for a in args))


def psexe():
    def exe(load_address, body):
        header = bytearray(2048)
        header[0:8] = b"PS-X EXE"
        struct.pack_into("<IIII", header, 16, load_address + 0x100, 0, load_address, len(body))
        header[48:56] = struct.pack("<II", 0x801FFF00, 0)
        return bytes(header) + body

    write("psexe", "small", exe(0x80010000, bytes(range(256)) * 4))
    write("psexe", "two-blocks", exe(0x80020000, bytes((i * 13) & 0xFF for i in range(4100))))
    write("psexe", "header-only", exe(0x80010000, b""))
    write("psexe", "short", b"PS-X EXE" + bytes(100))


def elf():
    """ELF32 little-endian MIPS files: header, program headers, the segments' bytes, and
    with symbols a section table (null, .symtab, .strtab, .shstrtab)."""
    def make(entry, segments, symbols=(), e_type=2):
        phoff = 52
        data_at = phoff + 32 * len(segments)
        headers, blob = b"", b""
        for number, (address, file_size, memory_size) in enumerate(segments):
            headers += struct.pack("<8I", 1, data_at + len(blob), address, address, file_size,
                                   memory_size, 5, 16)
            blob += bytes((i * 7 + number * 31 + 1) & 0xFF for i in range(file_size))
        body = headers + blob
        shoff, shnum, sections = 0, 0, b""
        if symbols:
            names, table = b"\0", bytes(16)
            for name, value in symbols:
                table += struct.pack("<IIIBBH", len(names), value, 0, 0x10, 0, 1)
                names += name.encode() + b"\0"
            section_names = b"\0.symtab\0.strtab\0.shstrtab\0.text\0"
            table_at = data_at + len(blob)
            names_at = table_at + len(table)
            section_names_at = names_at + len(names)
            shoff = section_names_at + len(section_names)
            text = segments[0]
            sections = (bytes(40)
                        + struct.pack("<10I", 1, 2, 0, 0, table_at, len(table), 2, 1, 4, 16)
                        + struct.pack("<10I", 9, 3, 0, 0, names_at, len(names), 0, 0, 1, 0)
                        + struct.pack("<10I", 17, 3, 0, 0, section_names_at, len(section_names),
                                      0, 0, 1, 0)
                        + struct.pack("<10I", 27, 1, 6, text[0], data_at, text[1], 0, 0, 16, 0))
            body += table + names + section_names
            shnum = 5
        header = (b"\x7fELF\x01\x01\x01" + bytes(9)
                  + struct.pack("<HHIIIIIHHHHHH", e_type, 8, 1, entry, phoff, shoff, 0x1000,
                                52, 32, len(segments), 40, shnum, 3 if shnum else 0))
        return header + body + sections

    write("elf", "two-segments", make(0x80010010, [(0x80010000, 600, 600), (0x80012000, 80, 400)],
                                      [("_start", 0x80010010), ("_gp", 0x8001A000)]))
    write("elf", "one-segment", make(0x80010000, [(0x80010000, 2048, 2048)]))
    write("elf", "bss-alone", make(0x00020000, [(0x00020000, 64, 64), (0x00030000, 0, 4096)]))
    write("elf", "default-layout", make(0x00400100, [(0x00400000, 300, 300)], [("_gp", 1)]))
    write("elf", "object", make(0, [], e_type=1))


if __name__ == "__main__":
    pcdrv()
    cli()
    psexe()
    elf()
