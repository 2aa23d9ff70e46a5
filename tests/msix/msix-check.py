#!/usr/bin/env python3
"""Checks installer/make-msix.py from the outside, one case a call:

  msix-check.py PACKER MANIFEST WORK package|signed|errors [OSSLSIGNCODE OPENSSL]

  package  the ZIP entries, the manifest as given, the logos (PNG, size, the icon the right way
           up), every block hash and size recomputed, content types for every part, the logos
           in --assets, a byte-identical rebuild, and a manifest of several 64 KiB blocks
  signed   a throw-away certificate whose subject is the manifest's Publisher; osslsigncode
           signs the package and verifies it, and the signed package still checks
  errors   a table of bad inputs: exit 1, one line on stderr, no output and no stray file

Reads the package with its own code (zipfile, zlib, ElementTree), none of the packer's.
"""
import base64
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib
import xml.etree.ElementTree as ET

BLOCK = 65536
BM = '{http://schemas.microsoft.com/appx/2010/blockmap}'
CT = '{http://schemas.openxmlformats.org/package/2006/content-types}'
FOUNDATION = '{http://schemas.microsoft.com/appx/manifest/foundation/windows10}'
FOOTPRINT = {'[Content_Types].xml', 'AppxBlockMap.xml', 'AppxSignature.p7x'}
LOGOS = {'Assets/Square150x150Logo.png': 150, 'Assets/Square44x44Logo.png': 44, 'Assets/StoreLogo.png': 50}
TYPES = {'/AppxManifest.xml': 'application/vnd.ms-appx.manifest+xml',
         '/AppxBlockMap.xml': 'application/vnd.ms-appx.blockmap+xml',
         '/AppxSignature.p7x': 'application/vnd.ms-appx.signature'}

packer, manifest_in, work = sys.argv[1:4]
case = sys.argv[4]
failures = []


def fail(what):
    failures.append(what)
    print(f'FAIL: {what}', file=sys.stderr)


def pack(manifest, out, assets=None, expect_ok=True):
    args = [sys.executable, packer, '--manifest', manifest, '--out', out]
    if assets is not None:
        args += ['--assets', assets]
    run = subprocess.run(args, capture_output=True, text=True)
    if expect_ok and run.returncode != 0:
        raise SystemExit(f'make-msix.py failed ({run.returncode}): {run.stderr.strip()}')
    return run


def fresh(name):
    path = os.path.join(work, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


# --- what a package must be ---------------------------------------------------------------

def png_pixels(data, size, name):
    """The RGBA rows of a PNG as this packer writes it (8-bit RGBA, no interlace)."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        fail(f'{name}: no PNG signature')
        return None
    pos, idat, ihdr = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack_from('>I4s', data, pos)
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack_from('>I', data, pos + 8 + length)
        if zlib.crc32(kind + body) != crc:
            fail(f'{name}: bad CRC in chunk {kind!r}')
        if kind == b'IHDR':
            ihdr = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    if ihdr != (size, size, 8, 6, 0, 0, 0):
        fail(f'{name}: header {ihdr}, want a {size}x{size} 8-bit RGBA image')
        return None
    raw = zlib.decompress(idat)
    stride = 1 + 4 * size
    if len(raw) != stride * size or any(raw[y * stride] != 0 for y in range(size)):
        fail(f'{name}: image data is not {size} unfiltered rows')
        return None
    return [raw[y * stride + 1:(y + 1) * stride] for y in range(size)]


# Points of the icon, as fractions of its size: transparent outside the rounded square, white
# in the keyhole (its round top is off centre to the right, where the stem is narrow), blue
# (more blue than red) elsewhere. The pair at y 0.40 / 0.60 tells up from down.
ICON_POINTS = (
    (0.02, 0.02, 'clear'), (0.50, 0.40, 'white'), (0.62, 0.40, 'white'),
    (0.62, 0.60, 'blue'), (0.50, 0.70, 'white'), (0.13, 0.50, 'blue'),
)


def check_icon(rows, size, name):
    for fx, fy, want in ICON_POINTS:
        r, g, b, a = rows[int(fy * size)][int(fx * size) * 4:int(fx * size) * 4 + 4]
        got = ('clear' if a == 0 else 'white' if min(r, g, b) > 230 and a == 255
               else 'blue' if b > r + 80 and a == 255 else f'rgba{(r, g, b, a)}')
        if got != want:
            fail(f'{name}: at ({fx}, {fy}) {got}, want {want}')


def check_package(path, manifest_bytes, signed=False):
    raw = open(path, 'rb').read()
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        want = set(LOGOS) | {'AppxManifest.xml', 'AppxBlockMap.xml', '[Content_Types].xml'}
        if signed:
            want.add('AppxSignature.p7x')
        if sorted(names) != sorted(want):
            fail(f'{path}: entries {names}, want {sorted(want)}')
        bad = z.testzip()
        if bad:
            fail(f'{path}: {bad} does not match its CRC')
        if z.read('AppxManifest.xml') != manifest_bytes:
            fail(f'{path}: AppxManifest.xml is not the manifest given')
        for name, size in LOGOS.items():
            if name in names:
                rows = png_pixels(z.read(name), size, name)
                if rows:
                    check_icon(rows, size, name)
        check_block_map(path, raw, z, infos)
        check_content_types(path, z, names)


def check_block_map(path, raw, z, infos):
    root = ET.fromstring(z.read('AppxBlockMap.xml'))
    if root.tag != BM + 'BlockMap' or root.get('HashMethod') != 'http://www.w3.org/2001/04/xmlenc#sha256':
        fail(f'{path}: block map root {root.tag} {root.attrib}')
    files = {f.get('Name'): f for f in root.findall(BM + 'File')}
    payload = [i for i in infos if i.filename not in FOOTPRINT]
    if sorted(files) != sorted(i.filename.replace('/', '\\') for i in payload):
        fail(f'{path}: block map lists {sorted(files)}, the payload is {[i.filename for i in payload]}')
    for info in payload:
        entry = files.get(info.filename.replace('/', '\\'))
        if entry is None:
            continue
        data = z.read(info)
        # The local header as it is in the file, not as the central directory says.
        sig, name_len, extra_len = struct.unpack_from('<I22xHH', raw, info.header_offset)
        lfh = 30 + name_len + extra_len
        if sig != 0x04034b50 or entry.get('LfhSize') != str(lfh):
            fail(f'{info.filename}: LfhSize {entry.get("LfhSize")}, the local header is {lfh} bytes')
        if entry.get('Size') != str(len(data)):
            fail(f'{info.filename}: Size {entry.get("Size")}, the data is {len(data)} bytes')
        stored = raw[info.header_offset + lfh:info.header_offset + lfh + info.compress_size]
        blocks = entry.findall(BM + 'Block')
        chunks = [data[i:i + BLOCK] for i in range(0, len(data), BLOCK)]
        if len(blocks) != len(chunks):
            fail(f'{info.filename}: {len(blocks)} blocks listed for {len(chunks)} of data')
            continue
        pos = 0
        for n, (block, chunk) in enumerate(zip(blocks, chunks)):
            if block.get('Hash') != base64.b64encode(hashlib.sha256(chunk).digest()).decode():
                fail(f'{info.filename}: block {n} hash does not match its data')
            size = block.get('Size')
            if info.compress_type == zipfile.ZIP_STORED:
                if size is not None:
                    fail(f'{info.filename}: stored, yet block {n} has a Size')
                continue
            if size is None:
                fail(f'{info.filename}: deflated, yet block {n} has no Size')
                break
            # Each block's compressed bytes must inflate alone to that block.
            part = raw[info.header_offset + lfh + pos:info.header_offset + lfh + pos + int(size)]
            try:
                inflated = zlib.decompressobj(-15).decompress(part)
            except zlib.error as e:
                inflated = f'({e})'
            if inflated != chunk:
                fail(f'{info.filename}: block {n} ({size} bytes at {pos}) does not inflate to its data')
            pos += int(size)
        if info.compress_type != zipfile.ZIP_STORED and pos != len(stored):
            fail(f'{info.filename}: block sizes add up to {pos}, the entry holds {len(stored)}')


def check_content_types(path, z, names):
    root = ET.fromstring(z.read('[Content_Types].xml'))
    defaults = {d.get('Extension').lower(): d.get('ContentType') for d in root.findall(CT + 'Default')}
    overrides = {o.get('PartName').lower(): o.get('ContentType') for o in root.findall(CT + 'Override')}
    for name in names:
        if name == '[Content_Types].xml':
            continue
        part = '/' + name
        kind = overrides.get(part.lower(), defaults.get(name.rsplit('.', 1)[-1].lower()))
        want = TYPES.get(part, 'image/png' if name.endswith('.png') else None)
        if kind is None or (want is not None and kind != want):
            fail(f'{path}: {name} has content type {kind}, want {want or "one"}')


# --- the cases ----------------------------------------------------------------------------

def case_package():
    manifest = open(manifest_in, 'rb').read()
    out = fresh('package')
    first, second = os.path.join(out, 'first.msix'), os.path.join(out, 'second.msix')
    assets = os.path.join(out, 'install', 'Assets')
    pack(manifest_in, first, assets)
    check_package(first, manifest)
    with zipfile.ZipFile(first) as z:
        for name in LOGOS:
            beside = os.path.join(assets, name.split('/')[1])
            if not os.path.isfile(beside) or open(beside, 'rb').read() != z.read(name):
                fail(f'{beside} is not the package\'s {name}')
    pack(manifest_in, second)
    if open(first, 'rb').read() != open(second, 'rb').read():
        fail('a rebuild is not byte-identical')
    pack(manifest_in, first)  # over the old one
    if open(first, 'rb').read() != open(second, 'rb').read():
        fail('a rebuild over the old package is not byte-identical')
    if sorted(os.listdir(out)) != ['first.msix', 'install', 'second.msix']:
        fail(f'stray files beside the packages: {sorted(os.listdir(out))}')

    # Several blocks, the last one short: a comment of varied text that deflate cannot fold away.
    filler = ''.join(f'{(i * 2654435761) % 1000003:07d} ' for i in range(25000))
    big = manifest.replace(b'<Package', f'<!-- {filler} -->\n<Package'.encode(), 1)
    big_manifest = os.path.join(out, 'big.xml')
    open(big_manifest, 'wb').write(big)
    if len(big) <= 3 * BLOCK:
        fail(f'the large manifest is only {len(big)} bytes')
    pack(big_manifest, os.path.join(out, 'big.msix'))
    check_package(os.path.join(out, 'big.msix'), big)


def case_signed(osslsigncode, openssl):
    out = fresh('signed')
    root = ET.parse(manifest_in).getroot()
    publisher = root.find(FOUNDATION + 'Identity').get('Publisher')
    # A one-part subject is all the test needs ("CN=Norwend" becomes "/CN=Norwend").
    subject = '/' + publisher
    cnf = os.path.join(out, 'ext.cnf')
    open(cnf, 'w').write('[req]\ndistinguished_name = dn\n[dn]\n[signer]\n'
                         'basicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature\n'
                         'extendedKeyUsage = codeSigning\n')
    password = os.path.join(out, 'password')
    open(password, 'w').write('throw-away pass phrase\n')
    key, cert, pfx = (os.path.join(out, n) for n in ('signer.key', 'signer.pem', 'signer.pfx'))
    for args in ([openssl, 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
                  '-days', '2', '-subj', subject, '-config', cnf, '-extensions', 'signer'],
                 [openssl, 'pkcs12', '-export', '-in', cert, '-inkey', key, '-out', pfx,
                  '-passout', 'file:' + password]):
        run = subprocess.run(args, capture_output=True, text=True)
        if run.returncode != 0:
            raise SystemExit(f'openssl could not make the test certificate: {run.stderr.strip()}')
    unsigned, signed = os.path.join(out, 'unsigned.msix'), os.path.join(out, 'signed.msix')
    pack(manifest_in, unsigned)
    run = subprocess.run([osslsigncode, 'sign', '-pkcs12', pfx, '-readpass', password, '-h', 'sha256',
                          '-in', unsigned, '-out', signed], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f'osslsigncode sign failed: {run.stdout}{run.stderr}')
    run = subprocess.run([osslsigncode, 'verify', '-CAfile', cert, '-in', signed], capture_output=True, text=True)
    log = run.stdout + run.stderr
    if run.returncode != 0 or 'Signature verification: ok' not in log:
        fail(f'osslsigncode verify does not accept the signed package:\n{log}')
    # Windows refuses a package whose publisher is not the signer's subject.
    if f'Subject: {subject}\n' not in log:
        fail(f'the signer is not {subject}:\n{log}')
    check_package(signed, open(manifest_in, 'rb').read(), signed=True)


def case_errors():
    out = fresh('errors')
    good = open(manifest_in, encoding='utf-8').read()

    def manifest(name, text):
        path = os.path.join(out, name)
        open(path, 'w', encoding='utf-8').write(text)
        return path

    no_identity = manifest('no-identity.xml', good.replace('<Identity ', '<NotIdentity '))
    no_publisher = manifest('no-publisher.xml', good.replace('Publisher="', 'Owner="'))
    wrong_logo = manifest('wrong-logo.xml', good.replace('Assets\\Square44x44Logo.png', 'Assets\\Small.png'))
    no_logo = manifest('no-logo.xml', good.replace('<Logo>Assets\\StoreLogo.png</Logo>', ''))
    extra_logo = manifest('extra-logo.xml', good.replace('AppListEntry="none"',
                                                         'AppListEntry="none" Square310x310Logo="Assets\\Big.png"'))
    broken = manifest('broken.xml', good[:len(good) // 2])
    not_package = manifest('other.xml', '<?xml version="1.0"?><Project><Identity Name="x"/></Project>')
    a_file = manifest('a-file', 'not a folder')
    target = os.path.join(out, 'out', 'package.msix')
    os.makedirs(os.path.dirname(target))
    cases = (
        # (what, manifest, --out, --assets, what stderr says)
        ('no manifest', os.path.join(out, 'missing.xml'), target, None, 'cannot read the manifest'),
        ('manifest is a folder', out, target, None, 'cannot read the manifest'),
        ('not XML', broken, target, None, 'not well-formed XML'),
        ('not a package manifest', not_package, target, None, 'not a package manifest'),
        ('no Identity', no_identity, target, None, 'not a package manifest'),
        ('no Publisher', no_publisher, target, None, 'no Publisher'),
        ('a logo the package does not hold', wrong_logo, target, None, 'Square44x44Logo'),
        ('no store logo', no_logo, target, None, 'names no Logo'),
        ('an extra logo', extra_logo, target, None, 'Square310x310Logo'),
        ('output folder missing', manifest_in, os.path.join(out, 'nowhere', 'p.msix'), None, 'does not exist'),
        ('no output name', manifest_in, '', None, 'names no file'),
        ('output is a folder', manifest_in, os.path.dirname(target), None, 'is a folder'),
        ('assets is a file', manifest_in, target, a_file, 'not a folder'),
    )
    for what, man, dest, assets, says in cases:
        # An earlier package stays as it was.
        open(target, 'wb').write(b'the earlier package')
        before = sorted(os.listdir(out)), sorted(os.listdir(os.path.dirname(target)))
        run = pack(man, dest, assets, expect_ok=False)
        lines = run.stderr.splitlines()
        if run.returncode != 1 or len(lines) != 1 or says not in run.stderr:
            fail(f'{what}: exit {run.returncode}, stderr {run.stderr!r}; want 1 and one line with {says!r}')
        if open(target, 'rb').read() != b'the earlier package':
            fail(f'{what}: the earlier package was changed')
        after = sorted(os.listdir(out)), sorted(os.listdir(os.path.dirname(target)))
        if after != before:
            fail(f'{what}: files changed: {before} -> {after}')


if case == 'package':
    case_package()
elif case == 'signed':
    case_signed(*sys.argv[5:7])
elif case == 'errors':
    case_errors()
else:
    raise SystemExit(f'unknown case {case}')
if failures:
    sys.exit(1)
print(f'{case}: ok')
