"""End-to-end tests of the Linux updater: a real installation, a real HTTPS server, the real page.

    ambiente.sh python3 atualizacao.py CASE

RAVOQT_ATUALIZACAO_PASTA is what atualizacao_preparar.sh made (version A's build, version B's
signed release, the test key and authority); RAVOQT_ATUALIZACAO_VERSAO is B's version and
RAVOQT_ATUALIZACAO_PORTA the port of the update host built into both (localhost:PORT).

Every case installs A with `cmake --install` (what `make install` runs) into a fresh prefix,
serves latest.json offering B, starts A and waits for the update card, then presses its
install button. "instalar": the download reports Started and Progress, B is swapped in, and the
program restarts as B. "adulterado" (one byte of the archive changed), "parado" (the server stops
sending halfway) and "fechado" (the server closes halfway): the card's failure line, the
installation unchanged byte for byte, and A still running.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import janela
from janela import Aplicacao, Falhou, esperar, verificar

PASTA = Path(os.environ["RAVOQT_ATUALIZACAO_PASTA"])
VERSAO_B = os.environ["RAVOQT_ATUALIZACAO_VERSAO"]
PORTA = int(os.environ["RAVOQT_ATUALIZACAO_PORTA"])
RAIZ = janela.RAIZ
PREFIXO = RAIZ / "prefixo"
NOME = f"ravoqt-{VERSAO_B}-linux-x86_64.tar.gz"
TESTES = Path(__file__).resolve().parent


def retrato(raiz):
    """Every entry under `raiz`: its type and mode, and its bytes' hash or its link's target."""
    r = {}
    for pasta, pastas, ficheiros in os.walk(raiz):
        for nome in pastas + ficheiros:
            caminho = Path(pasta) / nome
            info = caminho.lstat()
            if caminho.is_symlink():
                r[str(caminho.relative_to(raiz))] = (info.st_mode, "->", os.readlink(caminho))
            elif caminho.is_file():
                r[str(caminho.relative_to(raiz))] = (
                    info.st_mode, hashlib.sha256(caminho.read_bytes()).hexdigest())
            else:
                r[str(caminho.relative_to(raiz))] = (info.st_mode,)
    return r


def versao_de(executavel):
    return subprocess.run([str(executavel), "--version"], capture_output=True, text=True,
                          timeout=10).stdout.strip()


class Servidor:
    """servidor_https.py on the update host's port, serving the release and latest.json."""

    def __init__(self, caminho_descarga, adulterar=False):
        self.raiz = RAIZ / "servidor"
        (self.raiz / "ravoqt").mkdir(parents=True)
        arquivo = self.raiz / NOME
        shutil.copyfile(PASTA / "lancamento" / NOME, arquivo)
        if adulterar:
            dados = bytearray(arquivo.read_bytes())
            dados[len(dados) // 2] ^= 0x01
            arquivo.write_bytes(bytes(dados))
        self.tamanho = arquivo.stat().st_size
        documento = {
            "version": VERSAO_B,
            "notes": "Notas de teste",
            "pub_date": "2026-01-01T00:00:00Z",
            "platforms": {"linux-x86_64": {
                "url": f"https://localhost:{PORTA}/{caminho_descarga}/{NOME}",
                "signature": (PASTA / "lancamento" / f"{NOME}.minisig").read_text(),
            }},
        }
        (self.raiz / "ravoqt" / "latest.json").write_text(json.dumps(documento))
        self.log = open(RAIZ / "servidor.log", "wb")
        self.processo = subprocess.Popen(
            [sys.executable, str(TESTES / "servidor_https.py"), "--certificados",
             str(PASTA / "certificados"), "--porta", str(PORTA), "--raiz", str(self.raiz)],
            stdout=subprocess.PIPE, stderr=self.log)
        linha = self.processo.stdout.readline()
        verificar(linha.strip().isdigit(), f"o servidor HTTPS não arrancou na porta {PORTA}")

    def parar(self):
        self.processo.terminate()
        self.processo.wait(10)
        self.log.close()


def instalar_a():
    subprocess.run(["cmake", "--install", str(PASTA / "programa"), "--prefix", str(PREFIXO)],
                   check=True, capture_output=True, timeout=60)
    versao_a = versao_de(PREFIXO / "bin" / "ravoqt")
    verificar(versao_a.startswith("ravoQT ") and VERSAO_B not in versao_a,
              f"versão instalada: {versao_a!r}")
    return versao_a.split(" ", 1)[1]


def exe_de(app):
    return os.readlink(f"/proc/{app.processo.pid}/exe")


def pedir_instalacao(app, versao_a):
    app.esperar_texto(f"ravoQT {VERSAO_B} disponível", f"Tens a {versao_a}.", "Notas de teste")
    app.correr_script("""
        const b = [...document.querySelectorAll("button")]
            .find((b) => b.textContent === "Instalar e reiniciar");
        b.click();
        return true;""")


def eventos(app):
    return [e for _, e in app.eventos("ravoqt:atualizacao")]


def caso_instalar():
    versao_a = instalar_a()
    servidor = Servidor("ficheiros")
    janela.EXECUTAVEL = str(PREFIXO / "bin" / "ravoqt")
    app = Aplicacao()
    try:
        app.esperar_carga()
        verificar(exe_de(app).endswith(f"/lib/ravoqt/{versao_a}/libexec/ravoqt/ravoqt-janela"),
                  f"a correr: {exe_de(app)}")
        pedir_instalacao(app, versao_a)
        # The same process (exec keeps the pid) loads the page a second time, as B.
        esperar(lambda: len(app.de_tipo("carregada")) >= 2 or app.processo.poll() is not None,
                limite=90, descricao="o programa recomeçar")
        verificar(app.processo.poll() is None, f"o programa terminou ({app.processo.returncode})")
        e = eventos(app)
        verificar(e and e[0] == {"evento": "Started", "tamanho": servidor.tamanho},
                  f"primeiro evento: {e[:1]}")
        recebidos = sum(x["bytes"] for x in e if x.get("evento") == "Progress")
        verificar(recebidos == servidor.tamanho, f"Progress somou {recebidos} de {servidor.tamanho}")
        verificar(exe_de(app) == str(PREFIXO / f"lib/ravoqt/{VERSAO_B}/libexec/ravoqt/ravoqt-janela"),
                  f"depois do reinício corre {exe_de(app)}")
        verificar(versao_de(PREFIXO / "bin" / "ravoqt") == f"ravoQT {VERSAO_B}", "bin/ravoqt não é B")
        verificar(os.readlink(PREFIXO / "lib/ravoqt/atual") == VERSAO_B, "atual não aponta para B")
        verificar((PREFIXO / f"lib/ravoqt/{versao_a}/bin/ravoqt").exists(), "A foi apagada")
        # B checks too, and finds nothing newer than itself: no card (one would be shown well
        # within this, even on a loaded machine).
        time.sleep(3)
        texto = app.texto_da_pagina()
        verificar("disponível" not in texto, f"B ainda mostra um cartão: {texto[:300]!r}")
    finally:
        app.parar()
        servidor.parar()


def falha(caminho_descarga, adulterar=False, limite=60):
    versao_a = instalar_a()
    servidor = Servidor(caminho_descarga, adulterar)
    antes = retrato(PREFIXO)
    janela.EXECUTAVEL = str(PREFIXO / "bin" / "ravoqt")
    app = Aplicacao()
    try:
        app.esperar_carga()
        exe_a = exe_de(app)
        pedir_instalacao(app, versao_a)
        texto = [""]

        def falhou():
            texto[0] = app.texto_da_pagina()
            return "Não consegui atualizar" in texto[0]

        try:
            esperar(falhou, limite=limite, passo=0.5, descricao="a linha de falha")
        except Falhou as erro:
            raise Falhou(f"{erro}; a página mostra {texto[0][:300]!r}") from None
        e = eventos(app)
        verificar(e and e[0].get("evento") == "Started", f"a descarga não começou: {e[:3]}")
        verificar(retrato(PREFIXO) == antes, "a instalação mudou")
        verificar(app.processo.poll() is None and exe_de(app) == exe_a, "A deixou de correr")
        verificar(len(app.de_tipo("carregada")) == 1, "o programa recomeçou")
        verificar(versao_de(PREFIXO / "bin" / "ravoqt") == f"ravoQT {versao_a}", "bin/ravoqt mudou")
        cache = Path(os.environ["XDG_CACHE_HOME"]) / "ravoQT" / "atualizacoes"
        restos = list(cache.iterdir()) if cache.exists() else []
        verificar(not restos, f"ficou na pasta de descargas: {restos}")
    finally:
        app.parar()
        servidor.parar()


def caso_adulterado():
    falha("ficheiros", adulterar=True)


def caso_parado():
    # The download stalls after half: the updater gives up after its stall limit (30 s).
    falha("parado-ficheiros", limite=90)


def caso_fechado():
    falha("fechado-ficheiros")


CASOS = {nome[5:]: f for nome, f in globals().items() if nome.startswith("caso_")}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASOS:
        print(f"uso: atualizacao.py {{{'|'.join(CASOS)}}}", file=sys.stderr)
        sys.exit(2)
    try:
        CASOS[sys.argv[1]]()
    except Falhou as erro:
        print(f"FALHOU: {erro}", file=sys.stderr)
        for log in sorted(RAIZ.glob("*.log")) + sorted(RAIZ.glob("sonda-*.txt")):
            print(f"--- {log.name}", file=sys.stderr)
            print(log.read_text(errors="replace")[-3000:], file=sys.stderr)
        estado = Path(os.environ["XDG_STATE_HOME"]) / "ravoQT" / "ravoqt.log"
        if estado.exists():
            print("--- ravoqt.log", file=sys.stderr)
            print(estado.read_text(errors="replace")[-3000:], file=sys.stderr)
        sys.exit(1)
    print("ok")
