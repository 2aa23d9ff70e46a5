#!/usr/bin/env python3
"""Builds the unsigned sparse package (.msix) from the generated AppxManifest.xml.

  python3 installer/make-msix.py --manifest AppxManifest.xml --out VaultrixFiles.msix [--assets FOLDER]

The package holds the manifest, the three logos under Assets/, the block map and the content
types; osslsigncode signs it (it adds AppxSignature.p7x). --assets also writes the logos into
FOLDER: Windows looks in the external location for what a sparse package does not hold.
The output is the same bytes on every run: fixed entry order and times.
Exit status 1 with one line on stderr on a failure; no output file is left half written.
"""
import argparse
import base64
import hashlib
import importlib.util
import os
import struct
import sys
import tempfile
import zlib
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

FOUNDATION_NS = 'http://schemas.microsoft.com/appx/manifest/foundation/windows10'
UAP_NS = 'http://schemas.microsoft.com/appx/manifest/uap/windows10'
BLOCKMAP_NS = 'http://schemas.microsoft.com/appx/2010/blockmap'
CONTENT_TYPES_NS = 'http://schemas.openxmlformats.org/package/2006/content-types'
SHA256_URI = 'http://www.w3.org/2001/04/xmlenc#sha256'
BLOCK = 65536

# (the manifest's name for it, pixels, what names it in the manifest)
LOGOS = (
    ('Assets\\Square150x150Logo.png', 150, 'Square150x150Logo'),
    ('Assets\\Square44x44Logo.png', 44, 'Square44x44Logo'),
    ('Assets\\StoreLogo.png', 50, 'Logo'),
)
# Parts typed by name, not by extension. The block map lists the manifest with the payload,
# but neither itself nor the content types.
MANIFEST = 'AppxManifest.xml'
BLOCKMAP = 'AppxBlockMap.xml'
CONTENT_TYPES = '[Content_Types].xml'
OVERRIDES = (
    ('/AppxManifest.xml', 'application/vnd.ms-appx.manifest+xml'),
    ('/AppxBlockMap.xml', 'application/vnd.ms-appx.blockmap+xml'),
)
DEFAULTS = {'png': 'image/png'}
# 1980-01-01 00:00, the earliest DOS time: no build time ends up in the package.
DOS_TIME, DOS_DATE = 0, (0 << 9) | (1 << 5) | 1
STORED, DEFLATED = 0, 8


class Failure(Exception):
    pass


# --- the manifest -------------------------------------------------------------------------

def read_manifest(path):
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError as e:
        raise Failure(f'cannot read the manifest {path}: {e.strerror or e}')
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        raise Failure(f'{path} is not well-formed XML: {e}')
    identity = root.find(f'{{{FOUNDATION_NS}}}Identity')
    if root.tag != f'{{{FOUNDATION_NS}}}Package' or identity is None:
        raise Failure(f'{path} is not a package manifest: no Package/Identity')
    for attr in ('Name', 'Publisher', 'Version'):
        if not identity.get(attr):
            raise Failure(f'{path}: the Identity has no {attr}')
    check_logos(path, root)
    return data


def same_path(a, b):
    # The manifest's paths are Windows paths: either slash, any case.
    return a.replace('/', '\\').casefold() == b.casefold()


def check_logos(path, root):
    """Every logo the manifest names must be one the package holds, in its own slot."""
    named = []  # (what names it, the path)
    logo = root.find(f'{{{FOUNDATION_NS}}}Properties/{{{FOUNDATION_NS}}}Logo')
    if logo is not None:
        named.append(('Logo', (logo.text or '').strip()))
    for app in root.iter(f'{{{FOUNDATION_NS}}}Application'):
        for element in app.iter():
            if not isinstance(element.tag, str) or not element.tag.startswith(f'{{{UAP_NS}}}'):
                continue
            for attr, value in element.attrib.items():
                if attr.endswith('Logo') and '}' not in attr:
                    named.append((attr, value))
    for slot_path, _, slot in LOGOS:
        if not any(what == slot for what, _ in named):
            raise Failure(f'{path} names no {slot}; the package holds {slot_path} for it')
    for what, value in named:
        slot_path = next((p for p, _, s in LOGOS if s == what), None)
        if slot_path is not None and not same_path(value, slot_path):
            raise Failure(f'{path}: {what} is {value!r}, the package holds {slot_path}')
        if slot_path is None and not any(same_path(value, p) for p, _, _ in LOGOS):
            raise Failure(f'{path}: {what} is {value!r}, which the package does not hold')


# --- the logos ----------------------------------------------------------------------------

def load_renderer():
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'scripts', 'make-icon.py')
    spec = importlib.util.spec_from_file_location('vx_make_icon', script)
    if spec is None:
        raise Failure(f'cannot load the icon renderer {script}')
    module = importlib.util.module_from_spec(spec)
    # Run as a script, it writes an icon file to its first argument: give it none to write,
    # and leave no bytecode cache in the source tree.
    saved = sys.argv
    sys.argv = [script, os.devnull]
    sys.dont_write_bytecode = True
    try:
        spec.loader.exec_module(module)
    except (Exception, SystemExit) as e:
        raise Failure(f'cannot load the icon renderer {script}: {e}')
    finally:
        sys.argv = saved
    if not callable(getattr(module, 'image', None)):
        raise Failure(f'{script} has no image(size)')
    return module.image


def rgba_rows(bitmap, size):
    """The renderer's icon image (a 40-byte header, bottom-up BGRA, a mask) as top-down RGBA rows."""
    header = struct.unpack_from('<IiiHH', bitmap)
    if header != (40, size, size * 2, 1, 32) or len(bitmap) < 40 + size * size * 4:
        raise Failure(f'the icon renderer gave no {size}x{size} 32-bit image')
    stride = size * 4
    rows = []
    for y in range(size - 1, -1, -1):
        bgra = bitmap[40 + y * stride:40 + (y + 1) * stride]
        row = bytearray(stride)
        row[0::4], row[1::4], row[2::4], row[3::4] = bgra[2::4], bgra[1::4], bgra[0::4], bgra[3::4]
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    ihdr = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b''.join(b'\0' + row for row in rows)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')


def render_logos():
    image = load_renderer()
    return [(name, png(rgba_rows(image(size), size), size)) for name, size, _ in LOGOS]


# --- the package --------------------------------------------------------------------------

def deflate_blocks(data):
    """Each 64 KiB block deflated on its own (a full flush after it), so that a block's
    compressed bytes can be checked and fetched alone; returns the data and the block sizes."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    out, sizes = [], []
    for start in range(0, max(len(data), 1), BLOCK):
        last = start + BLOCK >= len(data)
        part = compressor.compress(data[start:start + BLOCK])
        part += compressor.flush(zlib.Z_FINISH if last else zlib.Z_FULL_FLUSH)
        out.append(part)
        sizes.append(len(part))
    return b''.join(out), sizes


class Entry:
    def __init__(self, name, data, deflate):
        self.name = name  # the ZIP name: forward slashes
        self.data = data
        self.method = DEFLATED if deflate else STORED
        if deflate:
            self.stored, self.block_sizes = deflate_blocks(data)
        else:
            self.stored, self.block_sizes = data, None
        self.crc = zlib.crc32(data)

    def header(self):
        name = self.name.encode('ascii')
        return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, self.method, DOS_TIME, DOS_DATE,
                           self.crc, len(self.stored), len(self.data), len(name), 0) + name

    def central(self, offset):
        name = self.name.encode('ascii')
        return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, self.method, DOS_TIME, DOS_DATE,
                           self.crc, len(self.stored), len(self.data), len(name), 0, 0, 0, 0, 0,
                           offset) + name


def block_map(entries):
    lines = ['<?xml version="1.0" encoding="UTF-8" standalone="no"?>',
             f'<BlockMap xmlns="{BLOCKMAP_NS}" HashMethod="{SHA256_URI}">']
    for e in entries:
        lfh = len(e.header())
        lines.append(f'<File Name={quoteattr(e.name.replace("/", chr(92)))} Size="{len(e.data)}" LfhSize="{lfh}">')
        for i, start in enumerate(range(0, len(e.data), BLOCK)):
            digest = base64.b64encode(hashlib.sha256(e.data[start:start + BLOCK]).digest()).decode('ascii')
            size = f' Size="{e.block_sizes[i]}"' if e.block_sizes else ''
            lines.append(f'<Block Hash="{digest}"{size}/>')
        lines.append('</File>')
    lines.append('</BlockMap>')
    return ('\r\n'.join(lines) + '\r\n').encode('utf-8')


def content_types(names):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', f'<Types xmlns="{CONTENT_TYPES_NS}">']
    for ext in sorted({n.rsplit('.', 1)[-1].lower() for n in names if n != MANIFEST}):
        if ext not in DEFAULTS:
            raise Failure(f'no content type for .{ext} files')
        lines.append(f'<Default Extension="{ext}" ContentType="{DEFAULTS[ext]}"/>')
    for part, kind in OVERRIDES:
        lines.append(f'<Override PartName="{part}" ContentType="{kind}"/>')
    lines.append('</Types>')
    return ('\r\n'.join(lines) + '\r\n').encode('utf-8')


def package(manifest, logos):
    # PNG data is compressed already; the manifest deflates well.
    payload = [Entry(name.replace('\\', '/'), data, False) for name, data in logos]
    payload.append(Entry(MANIFEST, manifest, True))
    footprint = [Entry(BLOCKMAP, block_map(payload), True),
                 Entry(CONTENT_TYPES, content_types([e.name for e in payload]), True)]
    body, directory = bytearray(), bytearray()
    for e in payload + footprint:
        directory += e.central(len(body))
        body += e.header() + e.stored
    count = len(payload) + len(footprint)
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(directory), len(body), 0)
    return bytes(body + directory + end)


# --- output -------------------------------------------------------------------------------

def write_beside(path, data):
    """Writes DATA to a temporary file beside PATH and returns its name; the caller renames it."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        fd, temp = tempfile.mkstemp(prefix='.' + os.path.basename(path) + '.', suffix='.tmp', dir=folder)
    except OSError as e:
        raise Failure(f'cannot write {path}: {e.strerror or e}')
    try:
        with os.fdopen(fd, 'wb') as f:
            if hasattr(os, 'fchmod'):
                # Not mkstemp's 0600: the MSI build and the installed logos are read by others.
                umask = os.umask(0)
                os.umask(umask)
                os.fchmod(f.fileno(), 0o666 & ~umask)
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
    except OSError as e:
        os.unlink(temp)
        raise Failure(f'cannot write {path}: {e.strerror or e}')
    except BaseException:
        os.unlink(temp)
        raise
    return temp


def main(argv):
    parser = argparse.ArgumentParser(description='Builds the unsigned sparse package (.msix).')
    parser.add_argument('--manifest', required=True, help='the generated AppxManifest.xml')
    parser.add_argument('--out', required=True, help='the package to write')
    parser.add_argument('--assets', help='a folder to write the three logos into as well')
    args = parser.parse_args(argv)

    if not args.out:
        raise Failure('--out names no file')
    out_dir = os.path.dirname(os.path.abspath(args.out))
    if not os.path.isdir(out_dir):
        raise Failure(f'the output folder {out_dir} does not exist')
    if os.path.isdir(args.out):
        raise Failure(f'{args.out} is a folder')
    if args.assets is not None and os.path.exists(args.assets) and not os.path.isdir(args.assets):
        raise Failure(f'{args.assets} is not a folder')
    manifest = read_manifest(args.manifest)
    logos = render_logos()
    msix = package(manifest, logos)

    writes = []  # (temporary, target)
    try:
        if args.assets is not None:
            try:
                os.makedirs(args.assets, exist_ok=True)
            except OSError as e:
                raise Failure(f'cannot make the folder {args.assets}: {e.strerror or e}')
            for name, data in logos:
                target = os.path.join(args.assets, name.split('\\')[-1])
                writes.append((write_beside(target, data), target))
        writes.append((write_beside(args.out, msix), args.out))
        while writes:
            temp, target = writes[0]
            try:
                os.replace(temp, target)
            except OSError as e:
                raise Failure(f'cannot write {target}: {e.strerror or e}')
            writes.pop(0)
    finally:
        for temp, _ in writes:
            try:
                os.unlink(temp)
            except OSError:
                pass


if __name__ == '__main__':
    try:
        main(sys.argv[1:])
    except Failure as e:
        print(f'make-msix.py: {e}', file=sys.stderr)
        sys.exit(1)
