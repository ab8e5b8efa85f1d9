"""The update server of the Windows transport tests: HTTPS on https://localhost:<port>.

    servidor_https.py FOLDER LIMIT_SECONDS

FOLDER holds what https.sh made: confiavel.pem/.key (a localhost certificate from the test CA
the Wine prefix trusts), estranho.pem/.key (one from a CA nobody trusts) and the files under
ficheiros/ (tests may add their own there, subfolders included). Three listeners on the loopback address: the trusted HTTPS server, the untrusted one
and plain HTTP. When they are all listening the ports go to FOLDER/portas ("name=port" lines).
The server ends by itself after LIMIT_SECONDS, should nobody stop it.

Paths (on every listener):
  /ficheiros/PATH      the file, with its Content-Length, written in four pieces
  /sem-tamanho/NAME    the file without a length (the connection's end ends the body)
  /corta/NAME          a Content-Length, a quarter of the body, then the connection is closed
  /para/NAME           a Content-Length, a quarter of the body, then nothing for a minute
  /redir/PORT-NAME/P   302 to P on the listener PORT-NAME (confiavel, estranho, http)
  /relativo/P          302 to /P (an address without scheme and host)
  /ciclo               302 to itself
  anything else        404
"""

import http.server
import os
import socket
import ssl
import sys
import threading
import time

pasta = sys.argv[1]
limite = float(sys.argv[2])
portas = {}
# A handshake not done by then is the peer's failure, not the next client's.
segundos_aperto = 30


class Tratador(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, formato, *args):
        sys.stderr.write("%s %s\n" % (self.server.nome, formato % args))

    def ficheiro(self, nome):
        partes = nome.split("/")
        if any(p in ("", ".", "..") for p in partes):
            return None
        caminho = os.path.join(pasta, "ficheiros", *partes)
        if not os.path.isfile(caminho):
            return None
        with open(caminho, "rb") as f:
            return f.read()

    def redirecionar(self, alvo):
        self.send_response(302)
        self.send_header("Location", alvo)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        partes = self.path.split("/", 2)
        tipo = partes[1] if len(partes) > 1 else ""
        resto = partes[2] if len(partes) > 2 else ""
        if tipo == "redir":
            nome, _, caminho = resto.partition("/")
            esquema = "http" if nome == "http" else "https"
            return self.redirecionar("%s://localhost:%d/%s" % (esquema, portas[nome], caminho))
        if tipo == "relativo":
            return self.redirecionar("/" + resto)
        if tipo == "ciclo":
            return self.redirecionar("/ciclo")
        if tipo == "proxy":
            # What a proxy that wants a login answers.
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="proxy"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        corpo = self.ficheiro(resto) if tipo in ("ficheiros", "sem-tamanho", "corta", "para") else None
        if corpo is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if tipo != "sem-tamanho":
            self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        quarto = max(1, len(corpo) // 4)
        if tipo in ("corta", "para"):
            self.wfile.write(corpo[:quarto])
            self.wfile.flush()
            if tipo == "para":
                time.sleep(60)
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        for inicio in range(0, len(corpo), quarto):
            self.wfile.write(corpo[inicio : inicio + quarto])
            self.wfile.flush()
            time.sleep(0.05)


class Servidor(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # Tests run side by side and each opens several connections: room for them all to wait.
    request_queue_size = 64
    contexto = None  # the TLS context of an HTTPS listener

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, in the connection's own thread, and with a time limit.
        # Done by the accepting thread (an SSL-wrapped listening socket), one peer that connects
        # and says nothing, or is slow to, holds up the handshake of every later client of the
        # listener; WinHTTP under Wine reports that wait as a refused TLS channel (12157).
        if self.contexto is None:
            return super().finish_request(request, client_address)
        request.settimeout(segundos_aperto)
        try:
            tls = self.contexto.wrap_socket(request, server_side=True)
        except OSError as erro:
            sys.stderr.write("%s TLS handshake failed: %s\n" % (self.nome, erro))
            return
        tls.settimeout(None)
        try:
            super().finish_request(tls, client_address)
        finally:
            self.shutdown_request(tls)


def servidor(nome, certificado):
    s = Servidor(("127.0.0.1", 0), Tratador)
    s.nome = nome
    if certificado:
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(
            os.path.join(pasta, certificado + ".pem"), os.path.join(pasta, certificado + ".key")
        )
        s.contexto = contexto
    portas[nome] = s.server_address[1]
    threading.Thread(target=s.serve_forever, daemon=True).start()


servidor("confiavel", "confiavel")
servidor("estranho", "estranho")
servidor("http", None)
temporario = os.path.join(pasta, "portas.tmp")
with open(temporario, "w") as f:
    for nome, porta in portas.items():
        f.write("%s=%d\n" % (nome, porta))
os.replace(temporario, os.path.join(pasta, "portas"))
time.sleep(limite)
