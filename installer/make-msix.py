#!/usr/bin/env python3
# PLACEHOLDER packer, to be replaced by the real one with the same command line: a stored zip
# of the manifest, three tiny logos, [Content_Types].xml and AppxBlockMap.xml (enough for
# osslsigncode to sign it), not a package Windows has been shown to accept.
#   make-msix.py --manifest AppxManifest.xml --out FILE.msix [--assets FOLDER]
import argparse
import base64
import hashlib
import os
import struct
import sys
import zipfile
import zlib


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"\x30\x60\x90\xff" * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


LOGOS = {"StoreLogo.png": 50, "Square150x150Logo.png": 150, "Square44x44Logo.png": 44}
CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?>'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="png" ContentType="image/png"/>'
                 '<Default Extension="xml" ContentType="application/vnd.ms-appx.manifest+xml"/>'
                 '<Override PartName="/AppxBlockMap.xml" ContentType="application/vnd.ms-appx.blockmap+xml"/>'
                 '</Types>')


def block_map(parts):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<BlockMap xmlns="http://schemas.microsoft.com/appx/2010/blockmap" HashMethod="http://www.w3.org/2001/04/xmlenc#sha256">']
    for name, data in parts:
        out.append('<File Name="%s" Size="%d" LfhSize="%d">' % (name.replace("/", "\\"), len(data), 30 + len(name.encode())))
        for at in range(0, len(data), 65536):
            digest = base64.b64encode(hashlib.sha256(data[at:at + 65536]).digest()).decode()
            out.append('<Block Hash="%s"/>' % digest)
        out.append("</File>")
    out.append("</BlockMap>")
    return "".join(out).encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--assets")
    args = parser.parse_args()
    with open(args.manifest, "rb") as f:
        parts = [("AppxManifest.xml", f.read())]
    parts += [("Assets/" + name, png(size)) for name, size in sorted(LOGOS.items())]
    with zipfile.ZipFile(args.out, "w", zipfile.ZIP_STORED) as z:
        for name, data in parts:
            z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), data)
        z.writestr(zipfile.ZipInfo("AppxBlockMap.xml", (2020, 1, 1, 0, 0, 0)), block_map(parts))
        z.writestr(zipfile.ZipInfo("[Content_Types].xml", (2020, 1, 1, 0, 0, 0)), CONTENT_TYPES)
    if args.assets:
        os.makedirs(args.assets, exist_ok=True)
        for name, data in parts[1:]:
            with open(os.path.join(args.assets, name.split("/")[1]), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
