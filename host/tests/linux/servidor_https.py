"""A small HTTPS server for the updater's tests, with a test certificate authority made here.

    python3 servidor_https.py --certificados DIR [--porta N] [--raiz DIR] [--nao-confiavel]
    python3 servidor_https.py --certificados DIR --apenas-certificados

Makes, in DIR, a test authority (ca.pem) and a certificate for DNS:localhost signed by it (once:
existing files are kept), unless --nao-confiavel, which serves a self-signed certificate no
authority vouches for. Listens on 127.0.0.1 (port N, or any free one), prints the port on a line
of its own once it accepts connections, and serves until it is killed.

Paths:
  /dados/N             N bytes (a pattern) with Content-Length, in 16 KiB chunks
  /sem-tamanho/N       N bytes, no Content-Length (the end of the body is the closed connection)
  /parado/N            Content-Length N, half of it, then nothing more (the connection stays open)
  /fechado/N           Content-Length N, half of it, then the connection is closed
  /gotejar/N           Content-Length N, then one byte every quarter of a second
  /estado/C            status C, a short body
  /redirigir?para=URL  302 to URL
  /ficheiros/F         the file F of --raiz, whole
  /ravoqt/F            the file ravoqt/F of --raiz, whole (the update document's place)
  /parado-ficheiros/F  the same, stalling after half
  /fechado-ficheiros/F the same, closing after half
"""

import argparse
import http.server
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from pathlib import Path


def openssl(*argumentos):
    subprocess.run(["openssl", *argumentos], check=True, capture_output=True)


def fazer_certificados(pasta: Path, nao_confiavel: bool):
    pasta.mkdir(parents=True, exist_ok=True)
    if nao_confiavel:
        chave, certificado = pasta / "estranho.key", pasta / "estranho.pem"
        if not certificado.exists():
            openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", chave, "-out", certificado, "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost")
        return certificado, chave
    ca_chave, ca = pasta / "ca.key", pasta / "ca.pem"
    chave, pedido, certificado = pasta / "servidor.key", pasta / "servidor.csr", pasta / "servidor.pem"
    if not (ca.exists() and certificado.exists()):
        # Written under temporary names and renamed, so that a reader never sees half a file.
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", ca_chave, "-out", str(ca) + ".novo", "-days", "3650",
                "-subj", "/CN=ravoQT test authority",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", chave, "-out", pedido, "-subj", "/CN=localhost")
        extensoes = pasta / "ext.cnf"
        extensoes.write_text("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                             "extendedKeyUsage=serverAuth\n")
        openssl("x509", "-req", "-in", pedido, "-CA", str(ca) + ".novo", "-CAkey", ca_chave,
                "-CAcreateserial", "-out", str(certificado) + ".novo", "-days", "3650",
                "-extfile", extensoes)
        os.replace(str(certificado) + ".novo", certificado)
        os.replace(str(ca) + ".novo", ca)
    return certificado, chave


PADRAO = bytes(range(256)) * 64  # 16 KiB


def padrao(n):
    return (PADRAO * (n // len(PADRAO) + 1))[:n]


class Pedido(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    raiz = None

    def log_message(self, formato, *args):
        sys.stderr.write("servidor: " + (formato % args) + "\n")

    def corpo(self, dados, com_tamanho=True, cortar=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if com_tamanho:
            self.send_header("Content-Length", str(len(dados)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        enviar = dados if cortar is None else b"" if cortar == "gotejar" else dados[: len(dados) // 2]
        for i in range(0, len(enviar), 16384):
            self.wfile.write(enviar[i:i + 16384])
            self.wfile.flush()
        if cortar == "parado":
            time.sleep(600)
        if cortar == "gotejar":
            for i in range(len(dados)):
                self.wfile.write(dados[i:i + 1])
                self.wfile.flush()
                time.sleep(0.25)
        if cortar is not None or not com_tamanho:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def do_GET(self):
        endereco = urllib.parse.urlsplit(self.path)
        partes = endereco.path.strip("/").split("/", 1)
        tipo, resto = partes[0], partes[1] if len(partes) > 1 else ""
        if tipo in ("dados", "sem-tamanho", "parado", "fechado", "gotejar") and resto.isdigit():
            cortar = tipo if tipo in ("parado", "fechado", "gotejar") else None
            self.corpo(padrao(int(resto)), com_tamanho=tipo != "sem-tamanho", cortar=cortar)
        elif tipo == "estado" and resto.isdigit():
            texto = b"status"
            self.send_response(int(resto))
            self.send_header("Content-Length", str(len(texto)))
            self.end_headers()
            self.wfile.write(texto)
        elif tipo == "redirigir":
            para = urllib.parse.parse_qs(endereco.query).get("para", [""])[0]
            self.send_response(302)
            self.send_header("Location", para)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif tipo in ("ravoqt", "ficheiros", "parado-ficheiros", "fechado-ficheiros") and self.raiz:
            if tipo == "ravoqt":
                resto = "ravoqt/" + resto
            caminho = (Path(self.raiz) / resto).resolve()
            if Path(self.raiz).resolve() not in caminho.parents or not caminho.is_file():
                self.send_error(404)
                return
            cortar = {"parado-ficheiros": "parado", "fechado-ficheiros": "fechado"}.get(tipo)
            self.corpo(caminho.read_bytes(), cortar=cortar)
        else:
            self.send_error(404)


class Servidor(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--certificados", required=True)
    p.add_argument("--porta", type=int, default=0)
    p.add_argument("--raiz")
    p.add_argument("--nao-confiavel", action="store_true")
    p.add_argument("--apenas-certificados", action="store_true")
    a = p.parse_args()
    certificado, chave = fazer_certificados(Path(a.certificados), a.nao_confiavel)
    if a.apenas_certificados:
        return
    Pedido.raiz = a.raiz
    servidor = Servidor(("127.0.0.1", a.porta), Pedido)
    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexto.load_cert_chain(certificado, chave)
    servidor.socket = contexto.wrap_socket(servidor.socket, server_side=True)
    print(servidor.server_address[1], flush=True)
    servidor.serve_forever()


if __name__ == "__main__":
    main()
