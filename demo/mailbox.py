"""The demo's mail server: an SMTP receiver on 127.0.0.1 that keeps every message it accepts as a
file in FOLDER (NNNN.eml: the envelope as "X-Envelope-From:" and "X-Envelope-To:" lines, then the
message as received). Nothing is relayed anywhere. Runs until SIGTERM or SIGINT.

usage: /usr/bin/python3 demo/mailbox.py PORT FOLDER
"""
import os
import signal
import sys
import threading

from aiosmtpd.controller import Controller


class Folder:
    def __init__(self, folder):
        self.folder = folder
        self.count = len([n for n in os.listdir(folder) if n.endswith(".eml")])

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "%04d.eml" % self.count)
        envelope_lines = "X-Envelope-From: %s\r\nX-Envelope-To: %s\r\n" % (
            envelope.mail_from, ", ".join(envelope.rcpt_tos))
        # Written under a temporary name and renamed, so a reader never sees half a message.
        with open(path + ".tmp", "wb") as f:
            f.write(envelope_lines.encode() + envelope.original_content)
        os.rename(path + ".tmp", path)
        return "250 OK"


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    controller = Controller(Folder(folder), hostname="127.0.0.1", port=port)
    controller.start()
    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: done.set())
    done.wait()
    controller.stop()


if __name__ == "__main__":
    main()
