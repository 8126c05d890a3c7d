"""Handler for `python3 -m aiosmtpd -c smtp_store.Store FOLDER`: the mail
peer of the tests on loopback.

Every message that arrives is stored in FOLDER as it came (N.eml, the DATA
bytes after the server removed the dot-stuffing) and as Python's e-mail
parser reads it (N.parsed), both written under a temporary name and then
renamed, so that a reader sees either nothing or the whole file. N counts
from 1.

N.parsed holds one field per line, "NAME<TAB>VALUE", VALUE with backslash,
tab, CR and LF written as \\\\, \\t, \\r and \\n:
  mail_from            the envelope sender
  rcpt_to              one line per envelope recipient
  header               "Name: value" of every header line, decoded
                       (RFC 2047) and unfolded, in order
  content_type         the type of the message
  charset              the charset of the text part
  body                 the text part, transfer encoding and charset undone
  attachment           "filename" of each attachment part
  attachment_hex       its content in hex
  defect               one line per defect the parser found
"""

import email
import email.policy
import os


def _escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\r", "\\r").replace("\n", "\\n"))


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    @classmethod
    def from_cli(cls, parser, *args):
        if len(args) != 1:
            parser.error("smtp_store.Store needs the folder to store into")
        return cls(args[0])

    def _write(self, name, data):
        temporary = os.path.join(self.folder, "." + name + ".tmp")
        with open(temporary, "wb") as out:
            out.write(data)
        os.rename(temporary, os.path.join(self.folder, name))

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        fields = [("mail_from", envelope.mail_from)]
        fields += [("rcpt_to", r) for r in envelope.rcpt_tos]
        message = email.message_from_bytes(raw, policy=email.policy.default)
        for name, value in message.items():
            fields.append(("header", "%s: %s" % (name, str(value))))
        fields.append(("content_type", message.get_content_type()))
        text = message.get_body(preferencelist=("plain",))
        if text is not None:
            fields.append(("charset", str(text.get_content_charset())))
            fields.append(("body", text.get_content()))
        for part in message.iter_attachments():
            fields.append(("attachment", str(part.get_filename())))
            fields.append(("attachment_hex", part.get_payload(decode=True).hex()))
        for part in message.walk():
            for defect in part.defects:
                fields.append(("defect", type(defect).__name__))
        lines = "".join("%s\t%s\n" % (n, _escape(v)) for n, v in fields)
        self._write("%d.eml" % self.count, raw)
        self._write("%d.parsed" % self.count, lines.encode("utf-8"))
        return "250 Message accepted for delivery"
