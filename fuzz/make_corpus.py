#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/: a few well-formed inputs per target,
for libFuzzer to start its mutations from. Run again after changing them.

The link targets read their input as a sequence of choices (scripted_console.h): a
byte for each thing the console decides, 0 being the calm choice. The helpers below
spell those choices out; every input ends in a clean run, whatever is cut off."""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Choices for one block's passage (scripted_console.cpp, choose()).
CLEAN = b"\x00"
STALL = b"\xc0\x01"                # two empty reads first


def damaged(at=5, flip=0x40):      # a byte changes on the way
    return b"\xd0" + struct.pack(">HB", at, flip)


WRONG_CRC = b"\xe0\x22"            # the CRC byte is wrong
SILENT = b"\xec\x00\x10"           # the console stops after 16 bytes
READ_ERROR = b"\xf4\x00\x10"       # a read fails after 16 bytes
WRITE_FAILS = b"\xfa\x01"          # the host's write falls short


def u16(value):
    return struct.pack(">H", value)


def u32(value):
    return struct.pack(">I", value & 0xFFFFFFFF)


def write(target, label, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, label), "wb") as f:
        f.write(data)


def command(frame=b"\x00", answer=b"\x00", blocks=b""):
    """The console's side of one command: the frame's fate, the answer, each block's fate."""
    return frame + answer + blocks


# --- fuzz_pcdrv: steps of the console program (fuzz_pcdrv.cpp, next_step()) ---
INIT, CREATE, OPEN, CLOSE, READ, WRITE, SEEK = (0x38 + i for i in range(7))
NAMES = ["in.txt", "sub\\deep.bin", "sub/deep.bin", "new.txt", "sub\\new.bin", "self\\in.txt",
         "self/self/new.txt", "../outside.txt", "..\\outside.txt", "sub\\..\\..\\outside.txt",
         "self/../outside.txt", "/etc/passwd", "\\in.txt", "fifo", "sub", ".", "", "in.txt/",
         "sub/../in.txt"]


def text(s):
    raw = s.encode()
    assert 1 <= len(raw) <= 24
    return bytes([len(raw) - 1]) + raw


def create_or_open(code, name, access=0, frame=b"\x00", blocks=CLEAN):
    return bytes([code, access, NAMES.index(name), 0]) + frame + blocks


def close(handle, frame=b"\x00"):
    return bytes([CLOSE, handle]) + frame


def length(n):
    """A read's or write's length (fuzz_pcdrv.cpp, choose_length())."""
    if n < 0xD0:
        return bytes([n])
    for blocks in (1, 2, 3):
        if -2 <= n - blocks * 2048 <= 2:
            return bytes([0xD0 + blocks - 1, n - blocks * 2048 + 2])
    return b"\xf0" + u16(n)


def read(handle, n, blocks=b"", frame=b"\x00"):
    return bytes([READ, handle]) + length(n) + frame + blocks


def write_request(handle, n, seed=7, blocks=b"", frame=b"\x00"):
    return bytes([WRITE, handle]) + length(n) + frame + bytes([seed]) + blocks


def seek(handle, offset, origin=0, frame=b"\x00"):
    return bytes([SEEK, origin, handle, 0]) + u32(offset) + frame


def other(code, first=0, second=0, frame=b"\x00"):
    return bytes([INIT]) + u32(first) + u32(second) + frame if code == "I" else \
        bytes([0xF0, ord(code)]) + u32(first) + u32(second) + frame


def pcdrv():
    write("pcdrv", "create-write-seek-read",
          b"\x00" + text("boot\n") + other("I") + create_or_open(CREATE, "new.txt")
          + write_request(2, 100, blocks=CLEAN) + seek(2, 10) + read(2, 200, blocks=CLEAN)
          + seek(2, 0, origin=2) + close(2) + text("bye\n"))
    write("pcdrv", "long-transfers-damaged",
          b"\x01" + create_or_open(OPEN, "sub\\deep.bin", access=2)
          + read(2, 3000, blocks=CLEAN + WRONG_CRC + CLEAN)
          + seek(2, 0) + write_request(2, 5000, blocks=damaged() + CLEAN + STALL + CLEAN)
          + seek(2, 0xFFFFF000, origin=1) + read(2, 4200, blocks=CLEAN * 3)
          + seek(2, 0) + read(2, 2049, blocks=CLEAN * 2) + close(2))
    names = b"".join(create_or_open(OPEN, n) for n in NAMES)
    write("pcdrv", "names", b"\x00" + names + b"\x30")
    slots = b"".join(create_or_open(CREATE, "new.txt") for _ in range(15))
    write("pcdrv", "every-slot", b"\x00" + slots + close(2) + create_or_open(OPEN, "in.txt"))
    write("pcdrv", "far-seek",
          b"\x00" + create_or_open(OPEN, "in.txt", access=1) + seek(2, 0x7FFFF000)
          + write_request(2, 16, blocks=CLEAN) + seek(2, 0x000FFFF8) + write_request(2, 64, blocks=CLEAN)
          + read(2, 16, blocks=CLEAN))
    write("pcdrv", "bad-frames",
          b"\x00" + other("I", frame=b"\xe5") + other("I", frame=b"\xf3") + text("late")
          + other("X", 1, 2) + close(16) + read(9, 100) + write_request(1, 300, blocks=CLEAN)
          + create_or_open(OPEN, "in.txt", blocks=SILENT) + read(2, 10))


# --- fuzz_blocks: calls (fuzz_blocks.cpp) ---
UPLOAD, DOWNLOAD, EXECUTE, FLASH, RESET = range(5)
WHOLE = 0x80


def call(kind, count=0, address=0x80010000, seed=3, side=b""):
    out = bytes([kind]) + u32(address)
    if kind in (UPLOAD, DOWNLOAD):
        out += u16(count)
    if kind == FLASH:
        out += u32(count)
    return out + bytes([seed]) + side


def bare(receiving, length, seed=5, blocks=b"", whole=False):
    how = 0x30 | (0x40 if receiving else 0) | (WHOLE if whole else 0)
    return bytes([how]) + u16(length) + bytes([seed]) + blocks


def blocks():
    write("blocks", "upload-download",
          call(UPLOAD, 5000, side=command(blocks=CLEAN * 3))
          + call(DOWNLOAD, 4097, side=command(blocks=CLEAN + damaged() + CLEAN + CLEAN)))
    write("blocks", "third-damage",
          call(DOWNLOAD, 300, side=command(blocks=WRONG_CRC + damaged() + WRONG_CRC))
          + call(UPLOAD | WHOLE, 4096, side=command(blocks=WRONG_CRC + CLEAN + WRONG_CRC + CLEAN)))
    write("blocks", "answers",
          call(RESET, side=command(answer=b"\xe8")) + call(FLASH, 5, side=command(answer=b"\xe1"))
          + call(EXECUTE, side=command(frame=b"\xfe")) + call(UPLOAD, 10, side=command(answer=b"\xf6")))
    write("blocks", "faults",
          call(DOWNLOAD, 2100, side=command(blocks=STALL + SILENT))
          + call(UPLOAD, 2100, side=command(blocks=CLEAN + READ_ERROR))
          + call(UPLOAD | WHOLE, 4200, side=command(blocks=CLEAN + WRITE_FAILS)))
    write("blocks", "pcdrv-phases",
          bare(True, 2049, blocks=WRONG_CRC * 4 + CLEAN * 2)
          + bare(False, 6000, blocks=CLEAN + WRONG_CRC * 3 + CLEAN * 2, whole=True))


# --- fuzz_psexe: steering bytes, then the file ---
def exe(load_address, body):
    header = bytearray(2048)
    header[0:8] = b"PS-X EXE"
    struct.pack_into("<IIII", header, 16, load_address + 0x100, 0, load_address, len(body))
    header[48:56] = struct.pack("<II", 0x801FFF00, 0)
    return bytes(header) + body


def steered(steering, file):
    return bytes([len(steering)]) + steering + file


def psexe():
    write("psexe", "small", steered(b"\x00", exe(0x80010000, bytes(range(256)) * 4)))
    write("psexe", "two-blocks-resent",
          steered(b"\x01" + command(blocks=WRONG_CRC + CLEAN + CLEAN) + command(blocks=damaged()),
                  exe(0x80020000, bytes((i * 13) & 0xFF for i in range(4100)))))
    write("psexe", "header-only", steered(b"", exe(0x80010000, b"")))
    write("psexe", "refused-execute",
          steered(b"\x00" + command() + command(answer=b"\xe8"), exe(0x801FF000, bytes(4096))))
    write("psexe", "short", steered(b"", b"PS-X EXE" + bytes(100)))


# --- fuzz_cli: arguments split at 0 bytes, in a sandbox with f, empty, p.exe, bad.exe, d ---
def cli():
    cases = [
        ["-u", "-f", "f", "-a", "0x80010000"],
        ["-d", "-f", "out.bin", "-a", "80020000", "-s", "4096"],
        ["-v", "0", "0", "1024", "512", "-f", "shot.png"],
        ["-r", "-e", "-f", "p.exe", "-c", "-p", "d"],
        ["-w", "-f", "f", "-s", "-5"],
        ["-v", "1000", "500", "25", "13"],
        ["--execute", "--file=bad.exe", "--timeout", "200", "--latency=1"],
        ["-c", "-u", "-f", "d"],
        ["-e", "-f", "empty", "-c", "--pcdrv", "f"],
        ["-r", "--version"],
        ["-e", "-f", "p.exe", "--exe", "out.exe"],
        ["-ref", "p.exe", "-c", "-pd"],
        ["-uff", "-a0x80010000", "--verif"],
        ["--vram=0", "0", "4", "4", "-fshot.png", "--", "x"],
        ["-c", "--verfy", "-e", "word"],
    ]
    for number, args in enumerate(cases, start=1):
        write("cli", "args-%d" % number, b"\0".join(a.encode() for a in args))


# --- fuzz_vram: the rectangle, then each line's download ---
def vram():
    def capture(x, y, w, h, lines, whole=False):
        return u16(x) + u16(y) + u16(w - 1) + bytes([h - 1, 1 if whole else 0]) + b"".join(lines)

    write("vram", "clean", capture(10, 20, 4, 2, [b"\x01" + command(), b"\x02" + command()]))
    write("vram", "resent-line", capture(0, 0, 96, 3, [b"\x01" + command(),
                                                        b"\x02" + command(blocks=WRONG_CRC + CLEAN),
                                                        b"\x03" + command()], whole=True))
    write("vram", "failed-line", capture(1000, 500, 24, 5, [b"\x01" + command(),
                                                             b"\x02" + command(answer=b"\xf6")]))
    write("vram", "corner", capture(1023, 511, 1, 1, [b"\x09" + command()]))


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
    for target in ("pcdrv", "cli", "psexe", "blocks", "vram", "elf"):
        shutil.rmtree(os.path.join(HERE, "corpus", target), ignore_errors=True)
    pcdrv()
    cli()
    psexe()
    blocks()
    vram()
    elf()
