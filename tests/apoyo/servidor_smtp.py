#!/usr/bin/env python3
"""A real SMTP server on 127.0.0.1 for the e-mail tests (aiosmtpd).

Usage: servidor_smtp.py PORT FOLDER [--auth USER:PASSWORD] [--sin-auth] [--tls CERT KEY]
Each message received is written to FOLDER as NNN.json: the envelope, the raw
headers, the decoded subject and sender, the text body and the attachments
(base64), and whether it came over TLS. With --tls it offers STARTTLS with that
certificate and refuses mail and login before it. "listo" on stdout once it accepts connections. Ends by itself after
120 seconds, or when its standard input closes.
"""
import base64, json, os, ssl, sys, threading, time
from email import message_from_bytes, policy
from email.header import decode_header, make_header
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

puerto, carpeta = int(sys.argv[1]), sys.argv[2]
usuario = clave = None
if "--auth" in sys.argv:
    usuario, clave = sys.argv[sys.argv.index("--auth") + 1].split(":", 1)
ofrece_auth = "--sin-auth" not in sys.argv
tls = None
if "--tls" in sys.argv:
    i = sys.argv.index("--tls")
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(sys.argv[i + 1], sys.argv[i + 2])
cuenta = [0]


def decodificar(valor):
    return str(make_header(decode_header(valor))) if valor is not None else None


class Manejador:
    async def handle_DATA(self, server, session, envelope):
        crudo = envelope.original_content or envelope.content
        m = message_from_bytes(crudo, policy=policy.compat32)
        adjuntos, cuerpo = [], None
        for parte in m.walk():
            if parte.is_multipart():
                continue
            nombre = parte.get_filename()
            datos = parte.get_payload(decode=True) or b""
            if nombre or parte.get_content_type() == "application/pdf":
                adjuntos.append({"nombre": decodificar(nombre) if nombre else None,
                                 "tipo": parte.get_content_type(),
                                 "datos": base64.b64encode(datos).decode()})
            elif cuerpo is None:
                cuerpo = datos.decode(parte.get_content_charset() or "utf-8")
        registro = {
            "mail_from": envelope.mail_from, "rcpt": envelope.rcpt_tos,
            "login": session.authenticated and getattr(session, "login_data", None) is not None,
            "autenticado": bool(session.authenticated),
            "tls": session.ssl is not None,
            "subject_crudo": m.get("Subject"), "subject": decodificar(m.get("Subject")),
            "from_crudo": m.get("From"), "from": decodificar(m.get("From")), "to": m.get("To"),
            "cuerpo": cuerpo, "adjuntos": adjuntos,
            "lineas_largas": any(len(l) > 998 for l in crudo.split(b"\r\n")),
        }
        cuenta[0] += 1
        with open(os.path.join(carpeta, "%03d.json" % cuenta[0]), "w") as f:
            json.dump(registro, f)
        return "250 OK"


def autenticar(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and usuario is not None:
        if auth_data.login.decode() == usuario and auth_data.password.decode() == clave:
            return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


kw = {}
if ofrece_auth and usuario is not None:
    kw = dict(authenticator=autenticar, auth_require_tls=tls is not None, auth_required=True)
if tls is not None:
    kw.update(tls_context=tls, require_starttls=True)
controlador = Controller(Manejador(), hostname="127.0.0.1", port=puerto, **kw)
controlador.start()
print("listo", flush=True)


def vigilar_entrada():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=vigilar_entrada, daemon=True).start()
time.sleep(120)
controlador.stop()
