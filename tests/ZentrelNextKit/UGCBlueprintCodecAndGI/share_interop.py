#!/usr/bin/python3
"""Checks share codes against Python's own zlib, base64 and hashlib.

usage: share_interop.py CODES_IN CODES_OUT [VANTOR3D]

CODES_IN holds one "code<TAB>hex of the JSON bytes" line per blueprint, made by the C++ codec.
Every code must decode here to exactly those JSON bytes with the same digest. The script then
writes CODES_OUT: "code<TAB>line index" rows it made itself from the same blueprints, with other
compression levels and other JSON spellings, for the C++ side to decode. With VANTOR3D it also
drives `vantor3d share encode` / `share decode`. Exits non-zero with a message on any mismatch.
"""
import base64
import hashlib
import json
import subprocess
import sys
import zlib

MESSAGE = "vantor3d share: Invalid or incomplete ZT3D share code."


def fail(msg):
    print("share_interop: " + msg, file=sys.stderr)
    sys.exit(1)


def digest(data):
    return hashlib.sha256(data).hexdigest()[:8].upper()


def decode(code):
    if not code.startswith("ZT3D-") or code[13] != "-":
        fail("malformed code " + code[:20])
    payload = code[14:]
    raw = base64.urlsafe_b64decode(payload + "=" * (-len(payload) % 4))
    inflater = zlib.decompressobj(-15)
    data = inflater.decompress(raw)
    if not inflater.eof or inflater.unused_data:
        fail("payload is not exactly one raw DEFLATE stream: " + code[:20])
    if digest(data) != code[5:13]:
        fail("digest differs for " + code[:20])
    return data


def encode(data, level):
    deflater = zlib.compressobj(level, zlib.DEFLATED, -15)
    payload = deflater.compress(data) + deflater.flush()
    text = base64.urlsafe_b64encode(payload).decode("ascii").rstrip("=")
    return "ZT3D-" + digest(data) + "-" + text


def respelled(data):
    """The same blueprint in another spelling: white space, escaped non-ASCII, no sorting,
    parameters as fractions ("22.0"), nodes' floats printed at double precision."""
    doc = json.loads(data)
    doc["parameters"] = {k: float(v) for k, v in reversed(list(doc["parameters"].items()))}
    doc["extra"] = {"ignored": [1, 2, {"deep": None}]}
    return json.dumps(doc, indent=1, ensure_ascii=True).encode("utf-8")


def check_cli(vantor3d, blueprint_json, python_code):
    run = subprocess.run([vantor3d, "share", "encode"], input=blueprint_json, capture_output=True)
    if run.returncode != 0:
        fail("share encode exited %d: %r" % (run.returncode, run.stderr))
    package = json.loads(run.stdout, object_pairs_hook=list)
    keys = [k for k, _ in package]
    if keys != ["shareCode", "deepLinkURL", "compressedBytes", "rawJSONBytes", "sha256Prefix", "isValid",
                "validationNotes"]:
        fail("share encode members: %r" % keys)
    package = dict(package)
    if decode(package["shareCode"]) != blueprint_json or not package["isValid"]:
        fail("share encode gave a code that does not carry its input")

    run = subprocess.run([vantor3d, "share", "decode", "  zentrel-3d://blueprint?code=" + python_code + "&x=1\n"],
                         capture_output=True)
    if run.returncode != 0 or run.stdout != blueprint_json + b"\n":
        fail("share decode of a Python code gave %d %r" % (run.returncode, run.stdout[:80]))

    run = subprocess.run([vantor3d, "share", "decode", python_code[:-3]], capture_output=True)
    if run.returncode != 1 or run.stderr.decode("utf-8").strip() != MESSAGE or run.stdout:
        fail("share decode of a cut code gave %d %r" % (run.returncode, run.stderr))


def main():
    if len(sys.argv) not in (3, 4):
        fail(__doc__)
    rows = []
    with open(sys.argv[1], encoding="ascii") as f:
        for line in f:
            code, hexjson = line.rstrip("\n").split("\t")
            data = bytes.fromhex(hexjson)
            if decode(code) != data:
                fail("JSON bytes differ for " + code[:20])
            rows.append(data)

    with open(sys.argv[2], "w", encoding="ascii") as out:
        for index, data in enumerate(rows):
            for level in (0, 1, 6, 9):
                out.write("%s\t%d\n" % (encode(data, level), index))
            out.write("%s\t%d\n" % (encode(respelled(data), 9), index))

    if len(sys.argv) == 4:
        check_cli(sys.argv[3], rows[0], encode(rows[0], 1))


main()
