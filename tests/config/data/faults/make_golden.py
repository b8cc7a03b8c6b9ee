#!/usr/bin/python3
# Writes the fault-log test data of tests/config: EEPROM images for the
# simulator (--eeprom, 1024 bytes), the list rows the fault table window must
# show for them and the ".ZEVFaultTable" files it must save. Written apart
# from the program's code, so that a mistake cannot hide on both sides.
# Run it from this folder: /usr/bin/python3 make_golden.py
import os

HERE = os.path.dirname(os.path.abspath(__file__))

CODES = [
    ("PWR ON", "Power was turned on"),
    ("PWR OFF", "Power lost without controlled shutdown"),
    ("HI CURR", "Excessive power amplifier current"),
    ("", ""),
    ("HI TEMP", "Power amplifier temperature over limit"),
    ("", ""),
    ("PWRIN HI", "Excessive driving power"),
    ("CNTR ERR", "Frequency counter failure"),
    ("60V HIGH", "60V supply over limit"),
    ("REFL HI", "Excessive reflected power (High SWR)"),
    ("", ""),
    ("PA DISS", "Power amplifiers are dissipating excessive power"),
    ("POUT HI", "Excessive power output"),
    ("60V FAIL", "60V supply failure"),
    ("270V ERR", "270V supply failure"),
    ("GAIN ERR", "Excessive gain"),
]
BANDS = ["  --", "  60", " 160", "  80", "  40", "  30", "  20", "  17",
         "  15", "  12", "  10", "   6", "  --", "  --", "  --", "  --"]


def ring_image(ring_index, entries, serial):
    """page 0: a pattern, the banner ABC, the serial number and the ring
    index; pages 1 to 3: erased slots except the given entries."""
    image = bytearray((n * 13 + 5) % 256 for n in range(256)) + bytearray([0xFF] * 768)
    image[0x50:0x58] = b"ABC\x00\xff\xff\xff\xff"
    image[0xE0] = serial & 0xFF
    image[0xE1] = serial >> 8
    image[0xFE] = ring_index
    for slot, raw in entries.items():
        at = 0x100 + 6 * slot
        image[at:at + 6] = bytes(raw)
    return bytes(image)


def entry(time, code, band, d4, d5):
    return [time & 0xFF, (time >> 8) & 0xFF, time >> 16, (band << 4) | code, d4, d5]


def walk(image):
    n = image[0xFE]
    n = 128 if n == 0 else n
    slot = n - 1
    for _ in range(128):
        yield slot
        slot = 127 if slot == 0 else slot - 1


def fields(image, slot):
    at = 0x100 + 6 * slot
    b = image[at:at + 6]
    code, band = b[3] & 0x0F, b[3] >> 4
    time = "%08d" % (b[0] + 256 * b[1] + 65536 * b[2])
    code_text = "%02d %s" % (code, CODES[code][0])
    data = "%02X%02X" % (b[5], b[4])
    return b[3], time, code_text, BANDS[band], data, CODES[code][1]


def rows(image):
    out = []
    for slot in walk(image):
        fault, time, code_text, band, data, description = fields(image, slot)
        if fault != 0xFF:
            out.append("\t".join([time, code_text, band, data, description]))
    return "".join(line + "\n" for line in out)


def record(image, n):
    page, address = n // 8, 32 * (n % 8)
    data = image[32 * n:32 * n + 32]
    check = (0x100 - (0x20 + page + address + sum(data)) % 256) % 256
    return ":20%02X%02X00%s%02X" % (page, address, data.hex().upper(), check)


def fault_table(image, serial_line):
    lines = ["*ZEV Fault Table saved on 2024-03-05 at 07:08:09",
             "ZEV Utility Version = Quorvane ZEV Utility Version 1.18.8.20",
             "ZEV Firmware Version = 01.34"]
    if serial_line:
        lines.append(serial_line)
    lines += [record(image, n) for n in range(32)]
    lines.append(":00000001FF")
    for slot in walk(image):
        fault, time, code_text, band, data, _ = fields(image, slot)
        if fault != 0xFF:
            lines.append("FAULT %02X %04X %s %s%s  %s" % (slot, 0x100 + 6 * slot, time, code_text.ljust(13), band, data))
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# The ring: index 5, so the newest entry is in slot 4 and the walk wraps
# from slot 0 to slot 127. Every fault code and every band index occurs.
newest_first = [4, 3, 2, 1, 0, 127, 126, 125, 124, 123, 122, 121, 120, 119, 118, 117]
codes = [0, 1, 2, 3, 4, 11, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15]
bands = [1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14]  # code 15 with band 15 would be 0xFF, the empty mark
entries = {}
for age, (slot, code, band) in enumerate(zip(newest_first, codes, bands)):
    entries[slot] = entry(900000 - 1000 * age, code, band, (0x11 * age) & 0xFF, 0xA0 + age)
entries[127] = [0xFF, 0xFF, 0xFF, 0x0B, 0x00, 0x00]            # time 16777215, PA DISS, no band
entries[0x2A] = [0x39, 0x30, 0x00, 0x24, 0x34, 0x12]           # 00012345, HI TEMP, 160 m, 1234
entries[0x30] = [0x12, 0x34, 0x56, 0xFF, 0x78, 0x9A]           # empty slot with data: no row
entries[0x31] = [0x01, 0x00, 0x00, 0xF3, 0x0A, 0x0B]           # code 3 (no name), band 15
entries[5] = entry(1, 0, 6, 0, 0)                                # the oldest entry
ring = ring_image(5, entries, 1234)

write("eeprom-ring.bin", ring)
write("rows-ring.txt", rows(ring).encode("ascii"))
write("ring-serial.ZEVFaultTable", fault_table(ring, "ZEV Serial Number = 01234"))
write("ring-noserial.ZEVFaultTable", fault_table(ring, None))
