#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz_framepipeline into seeds/ (see the input layout
at the top of fuzz_framepipeline.cpp): a healthy session from an empty calibration, raw
detector bytes with garbage, replies of every kind, and the two overflows."""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

ALIGN, CALIBRATED, DESCRIBED, STALLS, PILE_UP = 1, 2, 4, 8, 16
COMMANDS = [11, 14, 38, 39, 40, 46, 47, 50, 51, 52, 54, 56, 58, 60, 68, 70, 72]
OTHER = len(COMMANDS)
USUAL, BAD_STATUS, BAD_SUM = 4, 1, 2


def repeats(index):
    return index << 5


def header(flags, piece=31, capacity=32, wavelength=1550.0, before_midnight=0, step=20):
    return (bytes([flags, piece, capacity]) + struct.pack('<f', wavelength)
            + struct.pack('<H', before_midnight) + struct.pack('<b', step))


def described(command, payload=b'', flags=USUAL, raw_command=None, garbage=None):
    """One described frame; without USUAL the payload's own length is given."""
    out = bytes([COMMANDS.index(command) if raw_command is None else OTHER])
    if raw_command is not None:
        out += bytes([raw_command])
    length = len(payload)
    if not flags & USUAL and length >= 256:
        flags |= 8
    if garbage is not None:
        flags |= 16
    out += bytes([flags])
    if garbage is not None:
        out += bytes([len(garbage)]) + garbage
    if not flags & USUAL:
        out += bytes([length & 0xFF])
    return out + payload


def device_frame(command, payload, status=0):
    words = struct.pack('<HHHH', 0x55AA, command, status, len(payload)) + payload[:len(payload) // 2 * 2]
    checksum = 0
    for (word,) in struct.iter_unpack('<H', words):
        checksum ^= word
    return words + struct.pack('<H', checksum)


def detector_payload(level=10, speed_tenths=500, light=(1.0, 0.6, 0.8, 0.0)):
    s0, s1, s2, s3 = light
    samples = []
    for n in range(4096):
        t = 2 * math.pi * n / 4096
        value = 20000 * s0 + 3000 * (s1 * math.cos(4 * t) + s2 * math.sin(4 * t)) + 2000 * s3 * math.sin(2 * t)
        samples.append(max(0, min(65535, int(value))))
    return struct.pack('<H', (speed_tenths << 4) | (level - 1)) + struct.pack('<4096H', *samples)


def calibration():
    """The calibration parts of a simple instrument, by command."""
    amplitude = []
    for _ in range(16):
        amplitude += [0.0, 0.0, 1.0]
    return {
        14: b'V1.0.6',
        52: struct.pack('<16H', *([200] * 16)),
        54: struct.pack('<32d', *([0.001, 0.12] * 16)),
        56: struct.pack('<48d', *amplitude),
        58: struct.pack('<4d', 55.0, -0.00012, 150.0, -0.0018),
        60: struct.pack('<d', 1.0),
        68: struct.pack('<15f', *([2.0] * 15)),
        70: struct.pack('<f', 0.05),
    }


def write(name, data):
    with open(os.path.join(HERE, 'seeds', name), 'wb') as f:
        f.write(data)


def main():
    os.makedirs(os.path.join(HERE, 'seeds'), exist_ok=True)
    parts = calibration()

    # Start-up replies from nothing, one lost and asked for again, then detector frames.
    body = b''.join(described(c, parts[c]) for c in (14, 54, 56, 58, 60, 68, 70))
    body += described(52, parts[52], USUAL | BAD_SUM) + described(72, struct.pack('<HH', 16, 3))
    body += described(50, struct.pack('<H', 10)) + described(40, struct.pack('<H', 5000))
    body += described(46, detector_payload(), garbage=b'\x00\xaa\x00\x55\x12\xaa\x55')
    body += described(52, parts[52]) + described(46, detector_payload(level=4))
    write('startup', header(DESCRIBED, piece=3, before_midnight=3, step=-3) + body)

    # Raw bytes across midnight: garbage, a dim and a bright detector frame (the level
    # steps up, then down), a cut header.
    raw = b'\x00\x11\xaa\x00' + device_frame(46, detector_payload(level=8, light=(0.3, 0, 0, 0.2))) + b'\xaa'
    raw += device_frame(46, detector_payload(level=8, light=(3.0, 0, 0, 1.0))) + b'\xaa\x55\x2e\x00'
    write('detector', header(CALIBRATED, piece=31, before_midnight=12, step=25) + raw)
    write('align', header(CALIBRATED | ALIGN, piece=129, step=-3) + raw)

    # Replies of every kind and size, some too long for the caller's buffer.
    body = described(11, b'SIM0000001', 0) + described(72, struct.pack('<HHH', 3, 16, 0), 0)
    body += described(39, struct.pack('<H', 5000)) + described(47) + described(51)
    body += described(14, b'V1.0.3-with-a-very-long-version-text', 0)
    body += described(0, b'', 0, raw_command=200) + described(40, b'\x01', 0) + described(50, b'\x01\x02\x03', 0)
    body += described(52, parts[52][:30], 0) + described(70, parts[70], USUAL | BAD_STATUS)
    write('replies', header(DESCRIBED, piece=0, capacity=8) + body)

    # 410 level reports while the processor stalls: the frame queue overflows.
    write('queue_overflow', header(DESCRIBED | STALLS | repeats(6)) + described(50, struct.pack('<H', 9)))

    # 1010 detector frames that nobody takes: the record list keeps the newest 1000.
    write('record_overflow',
          header(CALIBRATED | DESCRIBED | PILE_UP | repeats(7), piece=63) + described(46, detector_payload()))


if __name__ == '__main__':
    main()
