#!/usr/bin/env python3
"""Writes the highs-and-lows reply fixtures of the decoder tests.

Each packet is 436 data bytes closed by its CRC-16/XMODEM, high byte first, as computed by
Python's binascii.crc_hqx (start value 0), so a good packet checks to 0. Run it from any folder:
it writes next to itself.
"""
import binascii
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def close(data):
    assert len(data) == 436
    crc = binascii.crc_hqx(bytes(data), 0)
    packet = bytes(data) + struct.pack('>H', crc)
    assert binascii.crc_hqx(packet, 0) == 0
    return packet


def put_u16(data, offset, value):
    data[offset:offset + 2] = struct.pack('<H', value & 0xFFFF)


def put_s16(data, offset, value):
    data[offset:offset + 2] = struct.pack('<h', value)


def typical():
    # Stretches the decoder never reads hold a pattern, so a field read from the wrong place shows.
    data = bytearray([0xAA] * 436)
    for offset, value in [(0, 29812), (2, 30000), (4, 29345), (6, 30456), (8, 28901),
                          (10, 30789)]:
        put_u16(data, offset, value)
    for offset, value in [(12, 905), (14, 1432), (17, 1215), (25, 1701), (27, 412), (39, 1003),
                          (41, 316), (51, 0), (53, 2359), (118, 1830), (292, 540), (308, 2105)]:
        put_u16(data, offset, value)
    for offset, value in [(16, 37), (19, 48), (20, 66), (37, 55), (38, 31), (43, 61), (44, 22),
                          (45, 70), (46, 18), (276, 35), (284, 97), (324, 100), (332, 12),
                          (340, 99), (348, 8)]:
        data[offset] = value
    for offset, value in [(21, 795), (23, 651), (29, 602), (31, 812), (33, 555), (35, 843),
                          (47, -100), (49, 123), (55, 456), (57, -234), (59, 987), (61, -321)]:
        put_s16(data, offset, value)
    for offset, value in [(116, 150), (120, 42), (122, 311), (124, 1200)]:
        put_u16(data, offset, value)
    return close(data)


def dashed():
    # A console without outside sensors: every marker the console uses for "nothing recorded",
    # plus two time words that are no time of day.
    data = bytearray(436)
    put_u16(data, 0, 0)
    put_u16(data, 2, 0x7FFF)
    for offset in [12, 14, 17, 25, 27, 39, 41, 51, 118, 292, 308]:
        put_u16(data, offset, 0xFFFF)
    put_u16(data, 53, 2460)
    put_u16(data, 41, 1299)
    for offset in [16, 37, 38, 276, 284]:
        data[offset] = 0xFF
    for offset in [21, 23, 47, 49]:
        put_u16(data, offset, 0x7FFF)
    for offset in [116, 120]:
        put_u16(data, offset, 0xFFFF)
    return close(data)


def write(name, payload):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(payload)


if __name__ == '__main__':
    write('hilows_zeros.bin', close(bytearray(436)))
    # As read from the port: the acknowledgement byte, then the packet.
    write('hilows_typical_ack.bin', b'\x06' + typical())
    write('hilows_typical.bin', typical())
    write('hilows_dashed_ack.bin', b'\x06' + dashed())
