"""SMTP receiver for the engine's tests: records every accepted message
(envelope, bytes, TLS, login) in OUT, one file per message, as fields
"name length\n" followed by the value's bytes and "\n".

usage: smtp_recorder.py PORT OUT [--auth USER:PASS] [--tls CERT KEY]
"""
import os
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Recorder:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        login = session.auth_data.login.decode() if session.authenticated else ""
        record = {
            "from": envelope.mail_from.encode(),
            "to": ",".join(envelope.rcpt_tos).encode(),
            "data": envelope.original_content,
            "tls": b"T" if session.ssl is not None else b"F",
            "login": login.encode(),
            "helo": (session.host_name or "").encode(),
        }
        path = os.path.join(self.out, "%04d.mail" % self.count)
        with open(path + ".tmp", "wb") as f:
            for name, value in record.items():
                f.write(b"%s %d\n" % (name.encode(), len(value)) + value + b"\n")
        os.rename(path + ".tmp", path)
        return "250 OK"


def main():
    port, out = int(sys.argv[1]), sys.argv[2]
    args = sys.argv[3:]
    kwargs = {"auth_require_tls": False}
    if "--auth" in args:
        user, password = args[args.index("--auth") + 1].split(":", 1)

        def check(server, session, envelope, mechanism, data):
            ok = data.login.decode() == user and data.password.decode() == password
            return AuthResult(success=ok, auth_data=data)

        kwargs["authenticator"] = check
    if "--tls" in args:
        i = args.index("--tls")
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args[i + 1], args[i + 2])
        kwargs["tls_context"] = context
    controller = Controller(Recorder(out), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: done.set())
    open(os.path.join(out, "ready"), "w").close()
    done.wait()
    controller.stop()


main()
