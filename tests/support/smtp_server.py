"""A throw-away SMTP server for the mail tests (Debian's python3-aiosmtpd).

Listens on 127.0.0.1 at two ports the system gives it: one in clear, one offering STARTTLS
with the certificate given; once both listen it writes "PLAIN TLS" (the two port numbers)
into --ports-file, whole or not at all. Both take AUTH (PLAIN and LOGIN, allowed without TLS
on loopback) for one user and deliver every message into a Maildir, with the envelope in
X-MailFrom and X-RcptTo headers. Runs until SIGTERM or SIGINT.
"""
import argparse
import asyncio
import os
import signal
import ssl

from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


async def serve(args):
    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        return AuthResult(success=ok, handled=False)

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    common = dict(authenticator=authenticator, auth_require_tls=False,
                  data_size_limit=64 * 1024 * 1024)
    loop = asyncio.get_running_loop()
    # Port 0: the system picks a port nothing holds, so no other process can take it first.
    plain = await loop.create_server(lambda: SMTP(Mailbox(args.maildir), **common),
                                     host="127.0.0.1", port=0)
    secure = await loop.create_server(
        lambda: SMTP(Mailbox(args.maildir), tls_context=context, **common),
        host="127.0.0.1", port=0)
    ports = [s.sockets[0].getsockname()[1] for s in (plain, secure)]
    partial = args.ports_file + ".part"
    with open(partial, "w") as out:
        out.write("%d %d\n" % tuple(ports))
    os.rename(partial, args.ports_file)

    done = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, done.set)
    loop.add_signal_handler(signal.SIGINT, done.set)
    await done.wait()
    plain.close()
    secure.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ports-file", required=True)
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
