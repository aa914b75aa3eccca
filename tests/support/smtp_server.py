"""A throw-away SMTP server for the mail tests (Debian's python3-aiosmtpd).

Listens on 127.0.0.1 at two ports: --port in clear, and --tls-port offering STARTTLS with
the certificate given. Both take AUTH (PLAIN and LOGIN, allowed without TLS on loopback) for
one user and deliver every message into a Maildir, with the envelope in X-MailFrom and
X-RcptTo headers. Runs until SIGTERM or SIGINT.
"""
import argparse
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--tls-port", type=int, required=True)
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        return AuthResult(success=ok, handled=False)

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    common = dict(authenticator=authenticator, auth_require_tls=False,
                  data_size_limit=64 * 1024 * 1024)
    plain = Controller(Mailbox(args.maildir), hostname="127.0.0.1", port=args.port,
                       ready_timeout=10, **common)
    secure = Controller(Mailbox(args.maildir), hostname="127.0.0.1", port=args.tls_port,
                        ready_timeout=10, tls_context=context, **common)
    plain.start()
    secure.start()

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    done.wait()
    plain.stop()
    secure.stop()


if __name__ == "__main__":
    main()
