#!/usr/bin/env python3
"""make_fixtures.py PKI OUT: De-Mail messages made now, with what a reader
must find in them.

A small model of the message format, kept apart from the reader's code: the
sender's side writes header fields (some folded), the integrity header with
a= bh= h= b= q=, and for a signed message the folded signer certificate.
The integrity value b= covers the header data: the fields named by h=, in
that order, each with its line ends, then the integrity field with an empty
b= value and without its final line end. A signed message carries as b= an
RSA or ECDSA signature over that data (openssl dgst -sha256 -sign) or a
detached CMS (openssl cms -sign -binary); an unsigned one the SHA-256 of the
data. RSA and CMS sign with the test PKI's signer digsig, ECDSA with a
throw-away P-256 key and self-signed certificate made in OUT. bh=
is the SHA-256 of the canonical body: the body without its trailing CR and
LF, every bare LF turned into CR LF, and one CR LF at the end.

For each fixture NAME, OUT receives NAME.eml (CR LF line ends), NAME.lf.eml
(the same with LF line ends), NAME.header-data, NAME.body-input, NAME.kind
(rsa, ecdsa, cms or unsigned), NAME.bh and, for a signed message,
NAME.signer.pem (the signer's certificate).
"""

import base64
import hashlib
import os
import subprocess
import sys

CERT_SOURCE = "x-header/x-de-mail-signature-certificate"


def fold(text, width=60, indent=" "):
    """Text folded into lines of `width`, continuation lines starting with a blank."""
    pieces = [text[i:i + width] for i in range(0, len(text), width)] or [""]
    return ("\r\n" + indent).join(pieces)


def canonical_body(body):
    body = body.rstrip(b"\r\n")
    out = bytearray()
    previous = None
    for byte in body:
        if byte == 0x0A and previous != 0x0D:
            out += b"\r"
        out.append(byte)
        previous = byte
    return bytes(out) + b"\r\n"


def b64(data):
    return base64.b64encode(data).decode("ascii")


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


def signer_of(pki, out, kind):
    """The path of the signer's key and certificate, without .key or .crt."""
    if kind != "ecdsa":
        return os.path.join(pki, "signers", "digsig")
    base = os.path.join(out, "ec-signer")
    if not os.path.exists(base + ".crt"):
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", base + ".key")
        openssl("req", "-new", "-x509", "-key", base + ".key", "-subj", "/CN=Throw-away ECDSA signer",
                "-days", "1", "-out", base + ".crt")
    return base


def make(pki, out, name, kind, fields, covered, body, integrity_fold=True, b_last=False):
    """fields: list of (name, value) written as "name: value" + CR LF."""
    signer = signer_of(pki, out, kind)
    raw = {}
    lines = []
    for field_name, value in fields:
        line = f"{field_name}: {value}\r\n".encode("latin-1")
        lines.append(line)
        raw.setdefault(field_name.lower(), line)
    if kind != "unsigned":
        der = openssl("x509", "-in", signer + ".crt", "-outform", "DER")
        line = ("X-De-Mail-Signature-Certificate: " + fold(b64(der)) + "\r\n").encode("ascii")
        lines.append(line)
        raw.setdefault("x-de-mail-signature-certificate", line)

    bh = b64(hashlib.sha256(canonical_body(body)).digest())
    q = "q=" + (CERT_SOURCE if kind != "unsigned" else "dns/txt")
    before = ["a=sha256/rsa", f"bh={bh}", f"h={':'.join(covered)}"]
    after = [q]
    if b_last:
        before, after = [q] + before, []
    sep = ";\r\n " if integrity_fold else "; "

    def integrity(b_value):
        return "X-De-Mail-Integrity: " + sep.join(before + ["b=" + b_value] + after)

    header_data = b"".join(raw.get(n, b"") for n in covered) + integrity("").encode("ascii")

    if kind in ("rsa", "ecdsa"):
        value = openssl("dgst", "-sha256", "-sign", signer + ".key", data=header_data)
    elif kind == "cms":
        data_file = os.path.join(out, name + ".tosign")
        with open(data_file, "wb") as f:
            f.write(header_data)
        value = openssl("cms", "-sign", "-binary", "-outform", "DER", "-signer", signer + ".crt",
                        "-inkey", signer + ".key", "-in", data_file)
        os.remove(data_file)
    else:
        value = hashlib.sha256(header_data).digest()
    integrity_field = integrity(fold(b64(value))) + "\r\n"
    message = b"".join(lines) + integrity_field.encode("ascii") + b"\r\n" + body

    def write(suffix, data):
        with open(os.path.join(out, name + suffix), "wb") as f:
            f.write(data)

    write(".eml", message)
    write(".lf.eml", message.replace(b"\r\n", b"\n"))
    write(".header-data", header_data)
    write(".body-input", canonical_body(body))
    write(".kind", kind.encode())
    write(".bh", bh.encode())
    if kind != "unsigned":
        with open(signer + ".crt", "rb") as f:
            write(".signer.pem", f.read())


def main():
    pki, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    fields = [
        ("Received", "from relay.example.org\r\n\tby mx.example.org"),
        ("Received", "from second.example.org"),
        ("From", "Erika <erika@example.org>"),
        ("To", "max@example.org"),
        ("Subject", "Bescheid \xfcber die\r\n Zustellung,\r\n\tdritte Zeile"),
        ("Date", "Mon, 1 Jan 2024 10:00:00 +0100"),
        ("X-De-Mail-Version", "1.0"),
        ("X-De-Mail-Message-Type", "normal"),
    ]
    covered = ["from", "to", "subject", "date", "x-de-mail-version", "x-de-mail-message-type", "x-absent"]
    body = b"Guten Tag,\r\n\r\nanbei der Bescheid.\r\nZeile mit nacktem LF\nEnde\r\n\r\n\r\n"
    multipart = (b"--grenze\r\nContent-Type: text/plain\r\n\r\nTeil eins\r\n--grenze\r\n"
                 b"Content-Type: application/octet-stream\r\n\r\n\x00\x01\x02\xff\r\n")
    make(pki, out, "rsa", "rsa", fields, covered, body)
    make(pki, out, "cms", "cms", fields, covered, multipart)
    make(pki, out, "unsigned", "unsigned", fields, covered, b"x")
    make(pki, out, "unfolded", "rsa", fields[2:], covered[:3], b"", integrity_fold=False)
    make(pki, out, "blast", "rsa", fields, covered, body, b_last=True)
    make(pki, out, "ecdsa", "ecdsa", fields, covered, body)


if __name__ == "__main__":
    main()
