#!/usr/bin/env python3
"""Writes a zip whose one entry, inflated, is the zip itself, byte for byte.

    make_zip_quine.py OUTPUT ENTRY-NAME

The entry's deflate stream is a self-reproducing LZ77 program. Its instructions are stored blocks
("print k": the next k units, literally) and fixed-Huffman blocks that copy ("repeat k": the last k
units again), and every instruction is one unit of ten bytes, so that a printed run of units can hold
instructions too:

    print:  an empty stored block, then the stored block's own five-byte header
    repeat: a fixed-Huffman block of copies, empty fixed-Huffman blocks to pad it, then an empty
            stored block, which puts the next instruction on a byte boundary

With P the zip's bytes before the stream (m units) and S those after it (n units), the program is

    print m+1 [P, print m+1]        repeat m+1               print 1 [repeat m+1]
    print 1 [print 1]               print 4 [repeat m+1, print 1, print 1, print 4]
    repeat 4                        print 4 [repeat 4, print 4, repeat 4, print 4]
    repeat 4                        print 4 [repeat 4, print 1, print n+1, print 0]
    repeat 4                        print 1 [print n+1]     print 0
    print n+1 [repeat n+1 (last), S]                         repeat n+1 (last)

which outputs P, itself and S. The entry's CRC-32 is that of the whole file, which holds the CRC
itself; CRC-32 is affine in its input's bits, so the value that is its own CRC is solved for.
"""

import struct
import sys
import zlib

UNIT = 10

# Fixed-Huffman codes (length codes with base and extra bits, distance codes likewise).
LENGTHS = [(257 + i, base, extra) for i, (base, extra) in enumerate(
    [(3, 0), (4, 0), (5, 0), (6, 0), (7, 0), (8, 0), (9, 0), (10, 0), (11, 1), (13, 1), (15, 1),
     (17, 1), (19, 2), (23, 2), (27, 2), (31, 2), (35, 3), (43, 3), (51, 3), (59, 3), (67, 4),
     (83, 4), (99, 4), (115, 4), (131, 5), (163, 5), (195, 5), (227, 5), (258, 0)])]
DISTANCES = [(i, base, extra) for i, (base, extra) in enumerate(
    [(1, 0), (2, 0), (3, 0), (4, 0), (5, 1), (7, 1), (9, 2), (13, 2), (17, 3), (25, 3), (33, 4),
     (49, 4), (65, 5), (97, 5), (129, 6), (193, 6), (257, 7), (385, 7), (513, 8), (769, 8),
     (1025, 9), (1537, 9), (2049, 10), (3073, 10), (4097, 11), (6145, 11), (8193, 12),
     (12289, 12), (16385, 13), (24577, 13)])]


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        """Least significant bit first, as deflate packs header fields and extra bits."""
        self.bits += [(value >> i) & 1 for i in range(count)]

    def code(self, value, count):
        """Most significant bit first, as deflate packs Huffman codes."""
        self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]

    def align(self):
        self.bits += [0] * (-len(self.bits) % 8)

    def bytes(self):
        assert len(self.bits) % 8 == 0
        return bytes(sum(b << i for i, b in enumerate(self.bits[k:k + 8]))
                     for k in range(0, len(self.bits), 8))


def literal_length_code(bits, symbol):
    if symbol <= 143:
        bits.code(0x30 + symbol, 8)
    elif symbol <= 255:
        bits.code(0x190 + symbol - 144, 9)
    elif symbol <= 279:
        bits.code(symbol - 256, 7)
    else:
        bits.code(0xC0 + symbol - 280, 8)


def copy(bits, length, distance):
    symbol, base, extra = [c for c in LENGTHS if c[1] <= length][-1]
    literal_length_code(bits, symbol)
    bits.put(length - base, extra)
    code, base, extra = [c for c in DISTANCES if c[1] <= distance][-1]
    bits.code(code, 5)
    bits.put(distance - base, extra)


def stored_header(bits, length, last):
    bits.put(1 if last else 0, 1)
    bits.put(0, 2)
    bits.align()
    bits.put(length, 16)
    bits.put(length ^ 0xFFFF, 16)


def fixed_block(bits, copies):
    bits.put(0, 1)
    bits.put(1, 2)
    for length, distance in copies:
        copy(bits, length, distance)
    literal_length_code(bits, 256)


def print_unit(units, last=False):
    bits = Bits()
    stored_header(bits, 0, False)
    stored_header(bits, units * UNIT, last)
    out = bits.bytes()
    assert len(out) == UNIT
    return out


def repeat_unit(units, last=False):
    """Copies the last `units` units: the copy's length split so that the unit comes out whole."""
    total = units * UNIT
    splits = [[total]] + [[a, total - a] for a in range(3, total - 2)]
    for pieces in splits:
        if any(p < 3 or p > 258 for p in pieces):
            continue
        for empty in range(4):
            bits = Bits()
            fixed_block(bits, [(p, total) for p in pieces])
            for _ in range(empty):
                fixed_block(bits, [])
            stored_header(bits, 0, last)
            if len(bits.bits) == UNIT * 8:
                return bits.bytes()
    raise SystemExit("no encoding of repeat %d fits a unit" % units)


def program(prefix, suffix):
    assert len(prefix) % UNIT == 0 and len(suffix) % UNIT == 0
    m, n = len(prefix) // UNIT, len(suffix) // UNIT
    p, r = print_unit, repeat_unit
    ops = [
        p(m + 1) + prefix + p(m + 1), r(m + 1), p(1) + r(m + 1),
        p(1) + p(1), p(4) + r(m + 1) + p(1) + p(1) + p(4),
        r(4), p(4) + r(4) + p(4) + r(4) + p(4),
        r(4), p(4) + r(4) + p(1) + p(n + 1) + p(0),
        r(4), p(1) + p(n + 1), p(0),
        p(n + 1) + r(n + 1, last=True) + suffix, r(n + 1, last=True),
    ]
    return b"".join(ops)


def build(name, crc):
    name = name.encode()

    def parts(compressed, size, stream_at):
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, compressed, size,
                            len(name), 0) + name
        # One extra field of no meaning pads the local header to whole units.
        pad = 4 + (-(len(local) + 4) % UNIT)
        local = bytearray(local + struct.pack("<HH", 0x4B53, pad - 4) + b"\0" * (pad - 4))
        struct.pack_into("<H", local, 28, pad)
        central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc,
                              compressed, size, len(name), 0, 0, 0, 0, 0, 0) + name
        # The end record's comment pads the suffix; the central directory starts after the stream.
        comment = -(len(central) + 22) % UNIT
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), stream_at, comment)
        return bytes(local), central + end + b"\0" * comment

    # Lengths do not depend on the values in the headers, so one pass with placeholders gives them.
    local, suffix = parts(0, 0, 0)
    stream_length = len(program(local, suffix))
    size = len(local) + stream_length + len(suffix)
    local, suffix = parts(stream_length, size, len(local) + stream_length)
    data = local + program(local, suffix) + suffix
    assert len(data) == size
    return data


def solve_crc(name):
    """The CRC c for which crc32(build(name, c)) == c: crc32 is affine in c's bits over GF(2)."""
    base = zlib.crc32(build(name, 0))
    columns = [zlib.crc32(build(name, 1 << i)) ^ base for i in range(32)]
    # Solve (A + I) c = base, A's column i being columns[i].
    rows = []
    for bit in range(32):
        row = 0
        for i in range(32):
            if ((columns[i] >> bit) & 1) ^ (1 if i == bit else 0):
                row |= 1 << i
        rows.append([row, (base >> bit) & 1])
    solution = 0
    pivots = []
    for col in range(32):
        pivot = next((k for k in range(len(pivots), 32) if (rows[k][0] >> col) & 1), None)
        if pivot is None:
            continue
        at = len(pivots)
        rows[at], rows[pivot] = rows[pivot], rows[at]
        for k in range(32):
            if k != at and (rows[k][0] >> col) & 1:
                rows[k][0] ^= rows[at][0]
                rows[k][1] ^= rows[at][1]
        pivots.append(col)
    for k in range(len(pivots), 32):
        if rows[k][1]:
            return None
    for at, col in enumerate(pivots):
        if rows[at][1]:
            solution |= 1 << col
    return solution


def main():
    output, name = sys.argv[1], sys.argv[2]
    crc = solve_crc(name)
    if crc is None:
        raise SystemExit("no CRC is its own for the entry name %r; try another name" % name)
    data = build(name, crc)
    # What every reader will check: the entry inflates to the very file, under a CRC that holds.
    start = 30 + struct.unpack_from("<H", data, 26)[0] + struct.unpack_from("<H", data, 28)[0]
    stream = data[start:start + struct.unpack_from("<I", data, 18)[0]]
    assert zlib.decompress(stream, -15) == data
    assert zlib.crc32(data) == crc
    with open(output, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
