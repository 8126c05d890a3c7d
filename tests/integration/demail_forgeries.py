#!/usr/bin/env python3
"""demail_forgeries.py PKI OUT: De-Mail messages a sender makes to have a
forged message accepted, made now, with what zvtool demail verify must say.

OUT receives NAME.eml for every row, OUT/trust (the trust folder: the test
PKI's root and intermediate and a CRL of the intermediate) and OUT/rows, one
line per message: NAME, the exit code verify must give, and the checks that
must fail, comma-separated ("-" for none), separated by tabs. A row whose
message must pass may name a check that must end in a warning as
"warning:CHECK".

The messages come from the model in demail/tests/make_fixtures.py. The rows
that add a second From or Subject, or hide a From behind a bare CR, are read
by python's email package too, as a mail program reads them: such a row is
only made when that reader shows the injected field, so that the table
proves what the check prevents. A name with white space before its colon is
the obsolete syntax RFC 5322 still asks readers to accept; python's reader
does not, so those rows are not read with it.
"""

import base64
import email.parser
import email.policy
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demail", "tests"))
import make_fixtures as model  # noqa: E402

MALLORY = "Mallory <mallory@example.org>"
BODY = b"Guten Tag,\r\n\r\nanbei der Bescheid.\r\n"


def openssl(*args):
    return subprocess.run(["openssl", *args], check=True, capture_output=True).stdout


class Intermediate:
    """The test PKI's intermediate CA with a database of its own in OUT, to
    issue signers for the sender's address, expire one and revoke one."""

    def __init__(self, pki, out):
        self.pki = pki
        self.dir = os.path.join(out, "ca")
        os.makedirs(os.path.join(self.dir, "new"), exist_ok=True)
        open(os.path.join(self.dir, "index.txt"), "w").close()
        with open(os.path.join(self.dir, "crlnumber"), "w") as f:
            f.write("2000\n")
        self.config = os.path.join(self.dir, "ca.cnf")
        with open(self.config, "w") as f:
            f.write(f"""[ ca ]
default_ca = c
[ c ]
dir = {self.dir}
database = $dir/index.txt
new_certs_dir = $dir/new
serial = $dir/serial
crlnumber = $dir/crlnumber
rand_serial = yes
default_md = sha256
default_days = 30
default_crl_days = 30
policy = p
unique_subject = no
[ p ]
commonName = supplied
""")

    def _ca(self, *args):
        inter = os.path.join(self.pki, "inter")
        return openssl("ca", "-batch", "-config", self.config, "-cert", os.path.join(inter, "ca.crt"), "-keyfile",
                       os.path.join(inter, "ca.key"), *args)

    def issue(self, base, common_name, address, *dates):
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", base + ".key")
        openssl("req", "-new", "-key", base + ".key", "-subj", f"/C=DE/O=Zorvalis Test GmbH/CN={common_name}",
                "-out", base + ".csr")
        with open(base + ".ext", "w") as f:
            f.write("[ e ]\nbasicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature\n"
                    f"subjectAltName = email:{address}\n")
        self._ca("-notext", "-in", base + ".csr", "-out", base + ".crt", "-extfile", base + ".ext", "-extensions",
                 "e", *dates)
        return base

    def revoke(self, base):
        self._ca("-revoke", base + ".crt", "-crl_reason", "keyCompromise")

    def crl(self, path):
        self._ca("-gencrl", "-out", path)


def self_signed(base, address):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", base + ".key", "-out", base + ".crt",
            "-subj", "/C=DE/O=Zorvalis Test GmbH/CN=Erika Mustermann", "-days", "30", "-addext",
            f"subjectAltName = email:{address}", "-addext", "keyUsage = critical, digitalSignature")
    return base


def fields_with(changes, drop=()):
    """The model's normal De-Mail fields with some values changed and some
    fields left out (names as written)."""
    fields = [(name, changes.get(name, value)) for name, value in model.FIELDS if name not in drop]
    return fields + [(name, value) for name, value in changes.items() if name not in dict(model.FIELDS)]


def reader_view(message):
    """The header as a mail program reads it: python's email package, which
    also ends lines at a lone CR."""
    return email.parser.BytesParser(policy=email.policy.compat32).parsebytes(message, headersonly=True)


def insert_before(message, marker, field):
    at = message.index(marker)
    return message[:at] + field + message[at:]


def main():
    pki, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    ca = Intermediate(pki, out)
    sender = model.SENDER
    genuine_signer = os.path.join(pki, "signers", "qualified")
    expired = ca.issue(os.path.join(out, "expired-signer"), "Erika Mustermann", sender, "-startdate",
                       "20200101000000Z", "-enddate", "20210101000000Z")
    revoked = ca.issue(os.path.join(out, "revoked-signer"), "Erika Mustermann", sender)
    ca.revoke(revoked)
    other = ca.issue(os.path.join(out, "other-signer"), "Max Muster", "max@example.org")
    foreign = self_signed(os.path.join(out, "self-signer"), sender)

    trust = os.path.join(out, "trust")
    os.makedirs(trust, exist_ok=True)
    with open(os.path.join(pki, "chain.pem"), "rb") as f, open(os.path.join(trust, "chain.pem"), "wb") as g:
        g.write(f.read())
    ca.crl(os.path.join(trust, "intermediate.crl"))

    rows = []

    def row(name, code, checks, message):
        with open(os.path.join(out, name + ".eml"), "wb") as f:
            f.write(message)
        rows.append(f"{name}\t{code}\t{checks}")

    def build(kind="rsa", fields=None, covered=None, body=BODY, **options):
        message, _, _ = model.build(pki, out, "forgery", kind, fields or model.FIELDS, covered or model.COVERED,
                                    body, **options)
        return message

    authoritative = fields_with({"X-De-Mail-Authoritative": "yes"})
    genuine = build(fields=authoritative, signer=genuine_signer)
    row("genuine", 0, "-", genuine)
    row("genuine-sha1", 0, "warning:algorithm", build(fields=authoritative, digest="sha1"))

    # A message that must be signed, carrying only the digest of its header
    # in b=, which anyone can compute.
    row("unsigned-authoritative", 3, "signature-required", build("unsigned", authoritative))
    der = openssl("x509", "-outform", "DER", "-in", genuine_signer + ".crt")
    certificate = ("X-De-Mail-Signature-Certificate", model.fold(base64.b64encode(der).decode()))
    identification = fields_with({"X-De-Mail-Message-Type": "identification"},
                                 drop=("X-De-Mail-Authoritative", "X-De-Mail-Private-Id",
                                       "X-De-Mail-Confirmation-Of-Dispatch", "X-De-Mail-Confirmation-Of-Receipt",
                                       "X-De-Mail-Confirmation-Of-Retrieve")) + [certificate]
    row("unsigned-identification", 3, "signature-required", build("unsigned", identification))
    # The signed authoritative message with another body, bh= made anew,
    # q= changed and b= the header digest: the certificate still stands.
    row("digest-for-signature", 3, "signature-required",
        build("unsigned", authoritative + [certificate], body=b"Bitte zahlen Sie an Mallory.\r\n",
              q="dns/txt"))

    # h= that leaves fields uncovered; signed over what it names.
    row("h-empty", 3, "integrity-list", build(fields=authoritative, covered=[""]))
    row("h-without-from", 3, "integrity-list",
        build(fields=authoritative, covered=[n for n in model.COVERED if n != "from"]))
    row("h-capitals", 3, "integrity-list",
        build(fields=authoritative, covered=[n.title() for n in model.COVERED]))

    # Fields the signed data does not see, where a mail program looks.
    integrity = b"X-De-Mail-Integrity:"
    second_from = insert_before(genuine, integrity, f"From: {MALLORY}\r\n".encode())
    assert reader_view(second_from).get_all("From")[-1] == MALLORY
    row("from-appended", 3, "header-fields", second_from)
    second_subject = insert_before(genuine, integrity, b"Subject: Zahlungsaufforderung\r\n")
    assert reader_view(second_subject).get_all("Subject")[-1] == "Zahlungsaufforderung"
    row("subject-appended", 3, "header-fields", second_subject)
    row("from-space-colon", 3, "header-fields", f"From : {MALLORY}\r\n".encode() + genuine)
    row("from-tab-colon", 3, "header-fields", f"From\t: {MALLORY}\r\n".encode() + genuine)
    hidden = genuine.replace(b"To: max@example.org\r\n", f"To: max@example.org\rFrom: {MALLORY}\r\n".encode(), 1)
    assert MALLORY in reader_view(hidden).get_all("From")
    row("bare-cr", 3, "header-fields", hidden)

    # Signers that must not be trusted.
    row("self-signed", 4, "signer-chain", build(fields=authoritative, signer=foreign))
    row("expired", 4, "signer-validity", build(fields=authoritative, signer=expired))
    row("revoked", 4, "signer-revocation", build(fields=authoritative, signer=revoked))
    row("other-address", 4, "signer-address", build(fields=authoritative, signer=other))

    # A broken digest for bh= and the signature.
    row("md5", 3, "algorithm", build(fields=authoritative, digest="md5"))

    with open(os.path.join(out, "rows"), "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
