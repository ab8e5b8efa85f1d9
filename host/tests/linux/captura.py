"""End-to-end tests of the global shortcut, the capture and the tray, on a real X server.

Run inside the desktop harness (ambiente.sh: Xvfb, openbox, a D-Bus session) with the app named by
RAVOQT_EXECUTAVEL:  captura.py CASO

Cases: texto, html, nada, texto_invalido, reserva, bandeja, instalar, dono_mudo, dono_incr,
copia_exata, toques_rapidos, largar_e_colar. Each starts the real app with a temporary HOME and the
test probe on, plays a user with xdotool, and reads the results from the probe, the X clipboard
(xclip), the session bus and the files the app writes.
"""

import json
import os
import re
import select
import shutil
import shlex
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))
import vigia_sni  # noqa: E402
from sonda import ler_sonda  # noqa: E402

PYTHON = "/usr/bin/python3"  # Debian's, with python3-gi and python3-dbus
RESERVA = "O Super+Z fica ativo na próxima sessão"
NADA = "Não havia nada selecionado (ou o programa não deixou copiar)."
OCUPADO = "O clipboard está ocupado por outro programa. Tente outra vez."
GRANDE = ("O que foi copiado é grande demais para abrir (mais de 64 MB). Copie menos e carregue "
          "outra vez.")


# The 3 × 3 capture and the clipboard flavours the page's formatter makes of it (checked against
# the formatter by the page's own tests).
FIXTURE_COPIA = AQUI.parents[2] / "page/core/amostras/copia-tres.json"


class Falhou(Exception):
    pass


def esperar(condicao, limite, descricao):
    fim = time.monotonic() + limite
    while True:
        valor = condicao()
        if valor:
            return valor
        if time.monotonic() > fim:
            raise Falhou(f"à espera de {descricao} ({limite} s)")
        time.sleep(0.1)


def correr(*comando, entrada=None):
    return subprocess.run(comando, input=entrada, capture_output=True, text=True, timeout=20)


def xdotool(*argumentos):
    return correr("xdotool", *argumentos).stdout.strip()


def clipboard_bytes(alvo):
    """One target of the X CLIPBOARD as raw bytes; None when it is not offered."""
    resultado = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", alvo],
                               capture_output=True, timeout=5)
    return resultado.stdout if resultado.returncode == 0 else None


def clipboard(alvo=None):
    comando = ["xclip", "-o", "-selection", "clipboard"]
    if alvo:
        comando += ["-t", alvo]
    resultado = subprocess.run(comando, capture_output=True, timeout=5)
    return resultado.stdout.decode("utf-8", "replace")


class Cenario:
    """Every process a case starts, ended in reverse order however the case ends."""

    def __init__(self):
        self.pasta = Path(tempfile.mkdtemp(prefix="ravoqt-captura-"))
        self.casa = self.pasta / "casa"
        for sub in ("", ".config", ".local/share", ".local/state/ravoQT", ".cache", "run"):
            (self.casa / sub).mkdir(parents=True, exist_ok=True)
        (self.casa / "run").chmod(0o700)
        self.sonda = self.pasta / "sonda.log"
        self.ambiente = dict(os.environ)
        self.ambiente.update({
            "HOME": str(self.casa),
            "XDG_CONFIG_HOME": str(self.casa / ".config"),
            "XDG_DATA_HOME": str(self.casa / ".local/share"),
            "XDG_STATE_HOME": str(self.casa / ".local/state"),
            "XDG_CACHE_HOME": str(self.casa / ".cache"),
            "XDG_RUNTIME_DIR": str(self.casa / "run"),
            "RAVOQT_SONDA": str(self.sonda),
            "LANG": "pt_PT.UTF-8",
            "LANGUAGE": "pt_PT",
            "NO_AT_BRIDGE": "1",
        })
        self.processos = []
        self.app = None
        self.lidas = 0

    # processes
    def lancar(self, *comando, stdin=None, stdout=subprocess.DEVNULL):
        processo = subprocess.Popen(comando, env=self.ambiente, stdin=stdin, stdout=stdout,
                                    stderr=subprocess.DEVNULL, text=True)
        self.processos.append(processo)
        return processo

    def arrancar_app(self, *argumentos, extra=None):
        if extra:
            self.ambiente.update(extra)
        self.app = self.lancar(os.environ["RAVOQT_EXECUTAVEL"], *argumentos)
        # Safety nets only: a start on a loaded machine (or a sanitizer build) takes its time.
        esperar(lambda: self.linhas("evento", "ravoqt:atalho"), 45, "o primeiro registo do atalho")
        # A hidden window is first drawn off screen, then unmapped: wait until it is.
        esperar(lambda: self.linhas("carregada"), 45, "a página carregada")
        if self.linhas("aquecimento", "inicio"):
            esperar(lambda: self.linhas("aquecimento", "fim"), 45, "o fim do aquecimento")
        return self.app

    def lancar_programa_teste(self, modo, conteudo, stdin):
        """The GTK test program (programa_teste.py), once it says it has the focus: its own focus,
        not merely one of that name in front (an earlier test program may still be there, and a
        key sent before this one has the focus would go to it)."""
        processo = self.lancar(PYTHON, str(AQUI / "programa_teste.py"), modo, conteudo,
                               stdin=stdin, stdout=subprocess.PIPE)

        def com_foco():
            if processo.poll() is not None:
                raise Falhou("o programa de teste terminou")
            prontos, _, _ = select.select([processo.stdout], [], [], 0)
            return bool(prontos) and processo.stdout.readline().strip() == "pronto"

        esperar(com_foco, 45, "o programa de teste com o foco")
        return processo

    def programa(self, modo, conteudo="", stdin=subprocess.DEVNULL):
        """The GTK test program, in front with the focus."""
        processo = self.lancar_programa_teste(modo, conteudo, stdin)
        esperar(lambda: xdotool("getactivewindow", "getwindowname") == "programa de teste", 30,
                "o programa de teste em frente")
        time.sleep(0.2)
        return processo

    def ativar_programa(self):
        janela = xdotool("search", "--name", "^programa de teste$").split()
        xdotool("windowactivate", "--sync", janela[0])
        esperar(lambda: xdotool("getactivewindow", "getwindowname") == "programa de teste", 30,
                "o programa de teste de volta à frente")

    def fechar(self):
        for processo in reversed(self.processos):
            if processo.poll() is None:
                processo.terminate()
        for processo in reversed(self.processos):
            try:
                processo.wait(5)
            except subprocess.TimeoutExpired:
                processo.kill()
                processo.wait(5)
        shutil.rmtree(self.pasta, ignore_errors=True)

    def log(self):
        """The app's log lines, without their time."""
        ficheiro = self.casa / ".local/state/ravoQT/ravoqt.log"
        if not ficheiro.exists():
            return []
        return [l.split(" ", 1)[1] for l in ficheiro.read_text(encoding="utf-8").splitlines()]

    # the probe
    def registos(self):
        return [[tempo, tipo, *campos] for tempo, tipo, campos in ler_sonda(self.sonda)]

    def linhas(self, tipo, *inicio):
        return [p for p in self.registos() if p[1] == tipo and p[2:2 + len(inicio)] == list(inicio)]

    def entradas(self):
        return [json.loads(p[3]) for p in self.linhas("evento", "ravoqt:entrada")]

    def rotulos(self):
        return [json.loads(p[3]) for p in self.linhas("evento", "ravoqt:atalho")]

    def nova_entrada(self, antes, limite=40):
        return esperar(lambda: self.entradas()[antes:], limite, "uma entrada nova")[0]

    def pagina(self, corpo, limite=30):
        """Runs the body of an async function in the page; its JSON result."""
        esperar(lambda: self.linhas("carregada"), 45, "a página carregada")
        antes = len(self.linhas("resultado")) + len(self.linhas("erro"))
        Path(str(self.sonda) + ".js").write_text(corpo, encoding="utf-8")
        self.app.send_signal(signal.SIGUSR1)

        def pronto():
            todas = [p for p in self.registos() if p[1] in ("resultado", "erro")]
            return todas[antes:]

        linha = esperar(pronto, limite, "a resposta da página")[0]
        if linha[1] == "erro":
            raise Falhou("erro na página: " + linha[2])
        return json.loads(linha[2])

    def texto_pagina(self):
        return self.pagina("return document.body.innerText;")

    def esperar_texto(self, texto, limite=30):
        return esperar(lambda: texto in self.texto_pagina(), limite, f"o texto {texto!r} na página")

    def clicar(self, seletor, texto):
        """A real click (xdotool) on the first element matching `seletor` whose text is `texto`."""
        # Measured until it stops moving: the status line's messages can shift the layout.
        anterior = None
        for _ in range(30):
            caixa = self.medir(seletor, texto)
            if caixa == anterior:
                break
            anterior = caixa
            time.sleep(0.15)
        if not caixa:
            raise Falhou(f"sem {seletor} com {texto!r} na página")
        # Our window is in front (GTK keeps other, unmapped windows under the same name).
        esperar(lambda: xdotool("getactivewindow", "getwindowname") == "ravoQT", 30,
                "a janela à frente")
        janela = xdotool("getactivewindow")
        xdotool("mousemove", "--window", janela, str(caixa[0]), str(caixa[1]))
        time.sleep(0.1)
        xdotool("click", "1")

    def medir(self, seletor, texto):
        return self.pagina(f"""
            const alvo = [...document.querySelectorAll({json.dumps(seletor)})]
                .find((e) => e.textContent.trim() === {json.dumps(texto)});
            if (!alvo) return null;
            alvo.scrollIntoView({{block: "center", inline: "center"}});
            const r = alvo.getBoundingClientRect();
            return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];""")


# The cases


def caso_texto(c):
    # As after a plain installation: no log folder yet. The program makes its own, private one.
    estado = c.casa / ".local/state"
    shutil.rmtree(estado)
    c.arrancar_app("--fundo")
    for pasta in (estado, estado / "ravoQT"):
        assert pasta.is_dir() and pasta.stat().st_mode & 0o777 == 0o700, oct(pasta.stat().st_mode)
    c.programa("texto", "alfa\tbeta\ngama\tdelta\népsilon\tzeta")
    antes = len(c.entradas())
    xdotool("key", "super+z")
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard", entrada
    assert entrada["texto"] == "alfa\tbeta\ngama\tdelta\népsilon\tzeta", entrada
    # The page heard of the capture at the press, ahead of its entry.
    avisos = [p[2] for p in c.linhas("evento") if p[2] in ("ravoqt:captura", "ravoqt:entrada")]
    assert avisos == ["ravoqt:captura", "ravoqt:entrada"], avisos
    c.esperar_texto("zeta")
    # A click on a cell copies its text; a row's number copies the row as text and an HTML table.
    c.clicar("td", "delta")
    esperar(lambda: clipboard() == "delta", 20, "a célula no clipboard")
    c.esperar_texto("Copiado: delta")
    c.clicar("th button, td button, button", "2")
    esperar(lambda: "<table" in clipboard("text/html"), 20, "a linha como tabela HTML")
    assert "gama" in clipboard("text/html") and "zeta" not in clipboard("text/html")
    # Pressed with our own window in front: no copy is sent, the clipboard is read as it is.
    esperar(lambda: xdotool("getactivewindow", "getwindowname") == "ravoQT", 30, "a janela à frente")
    antes = len(c.entradas())
    xdotool("key", "super+z")
    # What the page itself copied is on the clipboard now (our own clipboard, read through X).
    assert "<table" in (c.nova_entrada(antes)["html"] or "")
    linhas = [l for l in c.log() if l.startswith("atalho: ")]
    assert len(linhas) == 2, linhas
    primeira, segunda = (re.match(r"atalho: frente=(\d+) nossa=Some\((\d+)\) seq", l) for l in linhas)
    assert primeira and primeira[1] != primeira[2], linhas[0]
    assert segunda and segunda[1] == segunda[2], linhas[1]


def caso_html(c):
    c.arrancar_app("--fundo")
    tabela = ("<meta charset='utf-8'><table><tr><th>Nome</th><th>Preço</th></tr>"
              "<tr><td>Maçã</td><td>1,20</td></tr><tr><td>Pêra</td><td>0,95</td></tr></table>")
    c.programa("html", tabela)
    antes = len(c.entradas())
    xdotool("key", "super+z")
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard" and "<td>Maçã</td>" in (entrada["html"] or ""), entrada
    c.esperar_texto("Pêra")
    assert "0,95" in c.texto_pagina()


def caso_nada(c):
    c.arrancar_app("--fundo")
    c.programa("vazio")
    antes = len(c.entradas())
    xdotool("key", "super+z")
    entrada = c.nova_entrada(antes)
    assert entrada == {"tipo": "nada", "motivo": entrada["motivo"]} and NADA in entrada["motivo"]
    c.esperar_texto(NADA)
    # A held chord repeats; only its first press captures.
    c.ativar_programa()
    antes = len(c.entradas())
    xdotool("keydown", "super+z")
    time.sleep(1.5)
    xdotool("keyup", "z", "super")
    c.nova_entrada(antes)
    time.sleep(3)  # a capture of a repeat would deliver within this, even on a loaded machine
    assert len(c.entradas()) == antes + 1, "uma tecla mantida capturou mais de uma vez"


def caso_reserva(c):
    # Another client takes Super+Z first.
    outro = c.lancar(PYTHON, str(AQUI / "x_ajudas.py"), "agarrar", stdin=subprocess.PIPE,
                     stdout=subprocess.PIPE)
    assert outro.stdout.readline().strip() == "preso"
    c.arrancar_app(extra={"RAVOQT_TESTE_VIGIA_MS": "1500"})
    assert c.rotulos()[0] == "Ctrl+Shift+Alt+C"
    c.esperar_texto(RESERVA, limite=40)
    # The fallback chord captures, held down as a hand holds it: its C still down must not keep
    # the copy under the app's own grab of the keyboard.
    c.programa("texto", "um\tdois")
    antes = len(c.entradas())
    xdotool("keydown", "ctrl+shift+alt+c")
    try:
        assert c.nova_entrada(antes)["texto"] == "um\tdois"
    finally:
        xdotool("keyup", "c", "alt", "shift", "ctrl")
    # The other client lets go: the watcher takes Super+Z and tells the page.
    outro.stdin.close()
    outro.wait(5)
    esperar(lambda: "Win+Z" in c.rotulos(), 30, "o Win+Z obtido pelo vigia")
    esperar(lambda: RESERVA not in c.texto_pagina(), 30, "o parágrafo da reserva retirado")
    c.ativar_programa()
    antes = len(c.entradas())
    xdotool("key", "super+z")
    assert c.nova_entrada(antes)["texto"] == "um\tdois"


def caso_bandeja(c):
    itens = c.pasta / "itens"
    itens.touch()
    vigia = c.lancar(PYTHON, str(AQUI / "vigia_sni.py"), "servir", str(itens),
                     stdout=subprocess.PIPE)
    assert vigia.stdout.readline().strip() == "pronto"
    app = c.arrancar_app("--fundo")
    nome, caminho = esperar(lambda: itens.read_text().split(), 45, "o registo do ícone")[:2]

    def ler():
        return vigia_sni.ler_item(nome, caminho)

    item = esperar(lambda: (lambda i: i if len(i["entradas"]) == 4 else None)(ler()), 30,
                   "o menu com quatro entradas")
    assert item["id"] == "ravoqt"
    assert item["titulo"] == "ravoQT — Super+Z"
    assert [(t, a) for t, a, _ in item["entradas"]] == [
        ("Abrir o ravoQT", True),
        ("Pôr no botão direito do gestor de ficheiros e no arranque", True),
        ("Atalho: Super+Z", False),
        ("Sair", True),
    ], item["entradas"]
    ids = {t: n for t, _, n in item["entradas"]}
    # The click the indicator passes on opens the hidden window.
    assert not xdotool("search", "--onlyvisible", "--name", "^ravoQT$")
    vigia_sni.clique_secundario(nome, caminho)
    esperar(lambda: xdotool("search", "--onlyvisible", "--name", "^ravoQT$"), 30,
            "a janela aberta pelo ícone")
    vigia_sni.escolher(nome, item["menu"], ids["Pôr no botão direito do gestor de ficheiros e no arranque"])
    esperar(lambda: ler()["entradas"][1][0] == "Remover do botão direito e do arranque", 30,
            "a entrada de integração trocada")
    assert (c.casa / ".config/autostart/ravoqt.desktop").exists(), "o arranque não foi escrito"
    vigia_sni.escolher(nome, item["menu"], ler()["entradas"][1][2])
    esperar(lambda: ler()["entradas"][1][0] == "Pôr no botão direito do gestor de ficheiros e no arranque",
            10, "a entrada de integração de volta")
    assert not (c.casa / ".config/autostart/ravoqt.desktop").exists(), "o arranque ficou"
    try:
        vigia_sni.escolher(nome, item["menu"], ids["Sair"])
    except vigia_sni.dbus.exceptions.DBusException:
        pass  # the app may end before it answers the click
    assert app.wait(10) == 0


def caso_instalar(c):
    app = c.arrancar_app("--fundo")
    autostart = c.casa / ".config/autostart/ravoqt.desktop"
    # A later start with --instalar is handed to the running instance.
    segundo = c.lancar(os.environ["RAVOQT_EXECUTAVEL"], "--instalar")
    assert segundo.wait(10) == 0
    esperar(autostart.exists, 30, "o ficheiro de arranque")
    # Autostart and the entries run the launcher, which hands a later start over quickly.
    linha = next(l for l in autostart.read_text(encoding="utf-8").splitlines()
                 if l.startswith("Exec="))
    lancador = os.path.realpath(os.environ["RAVOQT_EXECUTAVEL"])
    assert shlex.split(linha[len("Exec="):]) == [lancador, "--fundo"], linha
    entradas = [f for f in c.casa.rglob("*") if f.is_file() and f != autostart
                and "Abrir no ravoQT" in f.read_text(encoding="utf-8", errors="replace")]
    assert entradas, "nenhuma entrada do gestor de ficheiros"
    terceiro = c.lancar(os.environ["RAVOQT_EXECUTAVEL"], "--remover")
    assert terceiro.wait(10) == 0
    assert app.wait(10) == 0
    assert not autostart.exists()
    # Thunar's file of custom actions is the user's too: it stays, without ours.
    assert not [f for f in entradas if f.exists() and "Abrir no ravoQT" in f.read_text(
        encoding="utf-8", errors="replace")], "entradas que ficaram"
    assert (c.casa / ".config/Thunar/uca.xml").exists()


def caso_texto_invalido(c):
    # Another program's text that is not valid UTF-8: shown with U+FFFD in place of the stray
    # bytes, not taken for an empty clipboard.
    c.arrancar_app("--fundo")
    c.programa("vazio")
    bytes_invalidos = c.pasta / "invalido.txt"
    bytes_invalidos.write_bytes(b"caf\xe9\tpre\xc3o\n1\t2")
    c.lancar("xclip", "-i", "-selection", "clipboard", "-t", "UTF8_STRING", "-quiet",
             str(bytes_invalidos))
    esperar(lambda: clipboard_bytes("UTF8_STRING") == b"caf\xe9\tpre\xc3o\n1\t2", 20,
            "o texto inválido no clipboard")
    c.ativar_programa()
    antes = len(c.entradas())
    xdotool("key", "super+z")
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard", entrada
    assert entrada["texto"] == "caf\ufffd\tpre\ufffdo\n1\t2", entrada
    c.esperar_texto("pre\ufffdo")


def memoria_kib(pid):
    for linha in Path(f"/proc/{pid}/status").read_text().splitlines():
        if linha.startswith("VmRSS:"):
            return int(linha.split()[1])
    return 0


def caso_dono_incr(c):
    # An owner whose incremental transfer never ends: the capture reads up to its bound, says so,
    # and stops the transfer there; the app does not grow past it and keeps answering.
    c.arrancar_app("--fundo")
    c.programa("vazio")
    dono = c.lancar(PYTHON, str(AQUI / "x_ajudas.py"), "dono-incr", stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE)
    assert dono.stdout.readline().strip() == "dono"
    c.ativar_programa()
    antes = len(c.entradas())
    xdotool("key", "super+z")
    entrada = c.nova_entrada(antes, limite=40)
    assert entrada["tipo"] == "nada" and entrada["motivo"] == GRANDE, entrada
    assert c.pagina("return 1 + 1;") == 2
    time.sleep(3)
    memoria = memoria_kib(c.app.pid)  # the launcher became the window program through exec
    dono.stdin.close()
    enviados = int(dono.stdout.readline().strip())
    # Up to the bound (64 MiB) and a chunk or two in flight, not what a never-ending owner sends.
    assert enviados <= (64 << 20) + (1 << 20), enviados
    assert memoria < 600 * 1024, f"{memoria} KiB after the capture"


def caso_dono_mudo(c):
    c.arrancar_app("--fundo")
    c.programa("vazio")
    mudo = c.lancar(PYTHON, str(AQUI / "x_ajudas.py"), "dono-mudo", stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE)
    assert mudo.stdout.readline().strip() == "dono"
    c.ativar_programa()
    antes = len(c.entradas())
    xdotool("key", "super+z")
    # While the capture waits on the silent owner, the page and the host keep answering: the
    # page answers before the capture gives up on the owner and delivers.
    assert mudo.stdout.readline().strip() == "pedido"
    assert c.pagina("return 1 + 1;") == 2
    assert len(c.entradas()) == antes, "the page answered only after the capture ended"
    entrada = c.nova_entrada(antes, limite=30)
    assert entrada["tipo"] == "nada" and entrada["motivo"] == OCUPADO, entrada
    # The next capture works, even with a program that copies only after the capture has stopped
    # waiting for the copy, while the silent owner's request is still outstanding: the capture
    # reads the program that took the clipboard, not the silent owner again.
    c.programa("lento", "depois\tdo mudo")
    antes = len(c.entradas())
    xdotool("key", "super+z")
    entrada = c.nova_entrada(antes)
    assert entrada.get("texto") == "depois\tdo mudo", entrada
    mudo.stdin.close()


def caso_copia_exata(c):
    """Real Ctrl+A, Ctrl+C keystrokes in the window over a captured 3 × 3 grid: the X CLIPBOARD
    holds the formatter's text and HTML table byte for byte (no engine re-serialising, no style
    added, the last row's empty cells kept; the HTML after its charset declaration)."""
    fixture = json.loads(FIXTURE_COPIA.read_text(encoding="utf-8"))
    c.arrancar_app("--fundo")
    c.programa("texto", fixture["entrada"])
    antes = len(c.entradas())
    xdotool("key", "super+z")
    assert c.nova_entrada(antes)["texto"] == fixture["entrada"]
    c.esperar_texto("Pão de ló")
    esperar(lambda: xdotool("getactivewindow", "getwindowname") == "ravoQT", 30, "a janela à frente")
    # What the capture left on the clipboard is the test program's text, with no HTML.
    assert clipboard_bytes("text/html") is None
    xdotool("key", "ctrl+a")
    xdotool("key", "ctrl+c")
    # The X flavour declares its character set in front of the formatter's HTML.
    html = b'<meta charset="utf-8">' + fixture["html"].encode("utf-8")
    texto = fixture["texto"].encode("utf-8")
    esperar(lambda: clipboard_bytes("text/html") is not None, 30, "a tabela no clipboard")
    lidos = {alvo: clipboard_bytes(alvo)
             for alvo in ("text/html", "UTF8_STRING", "text/plain;charset=utf-8")}
    assert lidos == {"text/html": html, "UTF8_STRING": texto, "text/plain;charset=utf-8": texto}, lidos
    c.esperar_texto("Copiado")
    # Once the selection has settled the copy is made ahead; the next Ctrl+C ships that one,
    # byte for byte the same.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=b"outro", timeout=20,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    esperar(lambda: b"text/html" not in (clipboard_bytes("TARGETS") or b""), 30,
            "o clipboard de outro")
    time.sleep(1.5)
    xdotool("key", "ctrl+c")
    esperar(lambda: b"text/html" in (clipboard_bytes("TARGETS") or b""), 30,
            "a tabela feita antes")
    lidos = {alvo: clipboard_bytes(alvo)
             for alvo in ("text/html", "UTF8_STRING", "text/plain;charset=utf-8")}
    assert lidos == {"text/html": html, "UTF8_STRING": texto, "text/plain;charset=utf-8": texto}, lidos


def caso_toques_rapidos(c):
    """Presses that follow each other faster than a capture takes (five, 60 ms apart, twice): each
    capture runs, and whatever order they end in, the window shows the selection, never a false
    "nothing selected" (a later capture's copy keys landing in our window, brought forward by an
    earlier one, emptied the clipboard)."""
    c.arrancar_app("--fundo")
    c.programa("texto", "rápido\tum\nrápido\tdois")
    for ronda in range(2):
        if ronda:
            c.ativar_programa()
        antes = len(c.entradas())
        xdotool("key", "--delay", "60", *["super+z"] * 5)
        esperar(lambda: len(c.entradas()) >= antes + 5, 60, "cinco entradas")
        time.sleep(3)  # a late capture would still deliver within this
        novas = c.entradas()[antes:]
        assert novas[-1].get("texto") == "rápido\tum\nrápido\tdois", (novas, c.log())
        assert all(e["tipo"] == "clipboard" for e in novas), novas
        c.esperar_texto("dois")
        assert NADA not in c.texto_pagina()


def caso_largar_e_colar(c):
    """Files from a file manager: one dragged onto the window (a real drag between two X clients,
    offering text/uri-list) and one copied (x-special/gnome-copied-files) and pasted with Ctrl+V
    open as tables, though the web view hands the page neither file."""
    largado, colado = c.pasta / "largado.csv", c.pasta / "colado.tsv"
    largado.write_text("fruta;preço\nmaçã;1,20\n", encoding="utf-8")
    colado.write_text("cidade\tpaís\nÉvora\tPortugal\n", encoding="utf-8")
    c.arrancar_app()
    esperar(lambda: xdotool("search", "--onlyvisible", "--name", "^ravoQT$"), 45, "a janela")
    fonte = c.lancar(PYTHON, str(AQUI / "fonte_arrasto.py"), str(largado), stdout=subprocess.PIPE)
    assert fonte.stdout.readline().strip() == "pronto"
    origem = esperar(lambda: xdotool("search", "--onlyvisible", "--name", "^fonte de arrasto$"), 30,
                     "a fonte do arrasto").split()[0]
    destino = xdotool("search", "--onlyvisible", "--name", "^ravoQT$").split()[0]
    time.sleep(0.5)
    xdotool("mousemove", "--window", origem, "100", "100")
    time.sleep(0.3)
    xdotool("mousedown", "1")
    time.sleep(0.3)
    for x in range(110, 400, 30):  # past GTK's drag threshold, then over the window
        xdotool("mousemove", "--window", origem, str(x), "120")
        time.sleep(0.05)
    for passo in range(5):
        xdotool("mousemove", "--window", destino, str(500 + 10 * passo), "300")
        time.sleep(0.15)
    xdotool("mouseup", "1")
    c.esperar_texto("maçã")
    assert "1,20" in c.texto_pagina()

    c.lancar("xclip", "-selection", "clipboard", "-t", "x-special/gnome-copied-files", "-i",
             stdin=subprocess.PIPE).communicate(f"copy\n{colado.as_uri()}", timeout=10)
    esperar(lambda: clipboard_bytes("x-special/gnome-copied-files"), 30, "a cópia do ficheiro")
    xdotool("windowactivate", "--sync", destino)
    esperar(lambda: xdotool("getactivewindow", "getwindowname") == "ravoQT", 30, "a janela à frente")
    xdotool("key", "ctrl+v")
    c.esperar_texto("Portugal")
    assert "maçã" not in c.texto_pagina()


CASOS = {nome[5:]: f for nome, f in globals().items() if nome.startswith("caso_")}


def main():
    caso = CASOS[sys.argv[1]]
    cenario = Cenario()
    try:
        caso(cenario)
    except (Falhou, AssertionError) as erro:
        print(f"FALHOU {sys.argv[1]}: {erro}", file=sys.stderr)
        for linha in cenario.registos()[-15:]:
            print("  sonda:", "\t".join(linha)[:300], file=sys.stderr)
        sys.exit(1)
    finally:
        cenario.fechar()
    print(f"ok {sys.argv[1]}")


if __name__ == "__main__":
    main()
