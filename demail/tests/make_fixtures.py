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
data. RSA and CMS sign with the test PKI's signer qualified (whose
certificate names erika@example.org, the sender), ECDSA with a P-256 key
whose certificate the test PKI's intermediate CA issues in OUT for the same
address. bh= is the SHA-256 of the canonical body: the body without its
trailing CR and LF, every bare LF turned into CR LF, and one CR LF at the
end. The messages are complete normal De-Mails: every field their type
requires, h= naming the fields version 1.0 requires to be covered.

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
SENDER = "erika@example.org"

# The names version 1.0 requires h= to cover.
COVERED = ["from", "date", "message-id", "subject", "reply-to", "x-de-mail-authoritative", "x-de-mail-private",
           "x-de-mail-sender", "x-de-mail-chosen-recipient", "x-de-mail-auth-mechanism", "x-de-mail-auth-level",
           "x-de-mail-originator-provider", "x-de-mail-message-type", "x-de-mail-version", "x-de-mail-private-id",
           "x-de-mail-message-id"]

# A normal De-Mail's fields (the Received fields, To and the folded Latin-1
# Subject are what a reader must cope with).
FIELDS = [
    ("Received", "from relay.example.org\r\n\tby mx.example.org"),
    ("Received", "from second.example.org"),
    ("From", f"Erika Mustermann <{SENDER}>"),
    ("To", "max@example.org"),
    ("Subject", "Bescheid \xfcber die\r\n Zustellung,\r\n\tdritte Zeile"),
    ("Date", "Mon, 1 Jan 2024 10:00:00 +0100"),
    ("Message-ID", "<4711@example.org>"),
    ("Reply-To", SENDER),
    ("X-De-Mail-Version", "1.0"),
    ("X-De-Mail-Message-Type", "normal"),
    ("X-De-Mail-Authoritative", "no"),
    ("X-De-Mail-Private", "no"),
    ("X-De-Mail-Sender", SENDER),
    ("X-De-Mail-Chosen-Recipient", "max@example.org"),
    ("X-De-Mail-Actual-Recipient", "max@example.org"),
    ("X-De-Mail-Auth-Mechanism", "password"),
    ("X-De-Mail-Auth-Level", "normal"),
    ("X-De-Mail-Originator-Provider", "provider.example.org"),
    ("X-De-Mail-Private-Id", "none"),
    ("X-De-Mail-Message-Id", "dm-4711"),
    ("X-De-Mail-Confirmation-Of-Dispatch", "no"),
    ("X-De-Mail-Confirmation-Of-Receipt", "no"),
    ("X-De-Mail-Confirmation-Of-Retrieve", "no"),
]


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


def issue(pki, base, subject, email, key_type="ec", extra=()):
    """A key BASE.key and a certificate BASE.crt for `email`, issued now by the
    test PKI's intermediate CA (digitalSignature, the address as
    subjectAltName), with a random serial."""
    if key_type == "ec":
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", base + ".key")
    else:
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", base + ".key")
    with open(base + ".ext", "w") as f:
        f.write("basicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature\n"
                f"subjectAltName = email:{email}\n")
    openssl("req", "-new", "-key", base + ".key", "-subj", subject, "-out", base + ".csr")
    inter = os.path.join(pki, "inter")
    openssl("x509", "-req", "-in", base + ".csr", "-CA", os.path.join(inter, "ca.crt"), "-CAkey",
            os.path.join(inter, "ca.key"), "-set_serial", "0x" + os.urandom(12).hex(), "-days", "30",
            "-extfile", base + ".ext", "-sha256", "-out", base + ".crt", *extra)


def signer_of(pki, out, kind):
    """The path of the signer's key and certificate, without .key or .crt."""
    if kind != "ecdsa":
        return os.path.join(pki, "signers", "qualified")
    base = os.path.join(out, "ec-signer")
    if not os.path.exists(base + ".crt"):
        issue(pki, base, "/C=DE/O=Zorvalis Test GmbH/CN=Erika Mustermann (ECDSA)", SENDER)
    return base


def build(pki, out, name, kind, fields, covered, body, integrity_fold=True, b_last=False, signer=None,
          digest="sha256", q=None):
    """The message's bytes and its header data. fields: list of (name, value)
    written as "name: value" + CR LF; `signer` a key and certificate path
    without .key or .crt (the kind's own when None); `digest` the a= digest,
    also the one of bh= and b=; `q` the q= value (the kind's when None)."""
    signer = signer or signer_of(pki, out, kind)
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

    bh = b64(hashlib.new(digest, canonical_body(body)).digest())
    q = "q=" + (q if q is not None else CERT_SOURCE if kind != "unsigned" else "dns/txt")
    before = [f"a={digest}/rsa", f"bh={bh}", f"h={':'.join(covered)}"]
    after = [q]
    if b_last:
        before, after = [q] + before, []
    sep = ";\r\n " if integrity_fold else "; "

    def integrity(b_value):
        return "X-De-Mail-Integrity: " + sep.join(before + ["b=" + b_value] + after)

    header_data = b"".join(raw.get(n, b"") for n in covered) + integrity("").encode("ascii")

    if kind in ("rsa", "ecdsa"):
        value = openssl("dgst", "-" + digest, "-sign", signer + ".key", data=header_data)
    elif kind == "cms":
        data_file = os.path.join(out, name + ".tosign")
        with open(data_file, "wb") as f:
            f.write(header_data)
        value = openssl("cms", "-sign", "-binary", "-outform", "DER", "-signer", signer + ".crt",
                        "-inkey", signer + ".key", "-in", data_file)
        os.remove(data_file)
    else:
        value = hashlib.new(digest, header_data).digest()
    integrity_field = integrity(fold(b64(value))) + "\r\n"
    message = b"".join(lines) + integrity_field.encode("ascii") + b"\r\n" + body
    return message, header_data, signer


def make(pki, out, name, kind, fields, covered, body, **options):
    """The fixture NAME in OUT (see the top)."""
    message, header_data, signer = build(pki, out, name, kind, fields, covered, body, **options)

    def write(suffix, data):
        with open(os.path.join(out, name + suffix), "wb") as f:
            f.write(data)

    write(".eml", message)
    write(".lf.eml", message.replace(b"\r\n", b"\n"))
    write(".header-data", header_data)
    write(".body-input", canonical_body(body))
    write(".kind", kind.encode())
    write(".bh", b64(hashlib.new(options.get("digest", "sha256"), canonical_body(body)).digest()).encode())
    if kind != "unsigned":
        with open(signer + ".crt", "rb") as f:
            write(".signer.pem", f.read())


def main():
    pki, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    body = b"Guten Tag,\r\n\r\nanbei der Bescheid.\r\nZeile mit nacktem LF\nEnde\r\n\r\n\r\n"
    multipart = (b"--grenze\r\nContent-Type: text/plain\r\n\r\nTeil eins\r\n--grenze\r\n"
                 b"Content-Type: application/octet-stream\r\n\r\n\x00\x01\x02\xff\r\n")
    make(pki, out, "rsa", "rsa", FIELDS, COVERED, body)
    make(pki, out, "cms", "cms", FIELDS, COVERED, multipart)
    make(pki, out, "unsigned", "unsigned", FIELDS, COVERED, b"x")
    make(pki, out, "unfolded", "rsa", FIELDS[2:], list(reversed(COVERED)), b"", integrity_fold=False)
    make(pki, out, "blast", "rsa", FIELDS, COVERED, body, b_last=True)
    make(pki, out, "ecdsa", "ecdsa", FIELDS, COVERED, body)


if __name__ == "__main__":
    main()
