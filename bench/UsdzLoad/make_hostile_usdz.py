#!/usr/bin/python3
"""Writes the hostile USDZ packages the loader must survive quickly, into the folder given:
  deep_names.usdz      63 nested prims with 16 KiB names and 4000 leaves under the deepest
  declared_250mib.usdz a tiny package whose layer declares 250 MiB
  huge_array.usdz      a deflated layer of 256 MiB holding one 134 M-element array
  array_under_cap.usdz a deflated layer of 30.5 MiB (just under the reader's cap), one 16 M-element array
Time them with: /usr/bin/time -v build/release/bench/UsdzLoad/usdz_load_timer DIR/*.usdz"""
import struct
import sys
import zipfile
import zlib
from pathlib import Path


def deflated(path, name, text):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr(name, text)


def deep_names():
    parts = ["#usda 1.0\n"]
    for depth in range(63):
        parts.append('def Xform "%s%02d" {\n' % ("n" * 16384, depth))
    for leaf in range(4000):
        parts.append('def Xform "leaf%d" {}\n' % leaf)
    parts.append("}\n" * 63)
    return "".join(parts)


def declared_250mib():
    # One deflated entry whose headers claim a 250 MiB layer; its data inflates to a few bytes.
    data = b"#usda 1.0\n"
    comp = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = comp.compress(data) + comp.flush()
    name = b"a.usda"
    crc = zlib.crc32(data)
    size = 250 << 20
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(body), size, len(name), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(body), size,
                          len(name), 0, 0, 0, 0, 0, 0)
    cd_offset = len(local) + len(name) + len(body)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central) + len(name), cd_offset, 0)
    return local + name + body + central + name + end


def huge_array(count=134_000_000):
    return "#usda 1.0\ndef Mesh \"m\" {\n    float[] a = [" + "0," * (count - 1) + "0]\n}\n"


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    deflated(out / "deep_names.usdz", "deep.usda", deep_names())
    (out / "declared_250mib.usdz").write_bytes(declared_250mib())
    deflated(out / "huge_array.usdz", "huge.usda", huge_array())
    deflated(out / "array_under_cap.usdz", "under.usda", huge_array(16_000_000))
    for p in sorted(out.glob("*.usdz")):
        print(p, p.stat().st_size)


if __name__ == "__main__":
    main()
