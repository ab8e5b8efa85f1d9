"""End-to-end tests of the capture in a Wayland session, under a real headless Sway.

  wayland_sway.py CASO        (RAVOQT_EXECUTAVEL names the launcher)

Cases: texto, anterior_html, dono_mudo, ficheiros, sem_protocolos, sem_instancia, ativacao, bandeja.
Each case starts its own Sway (WLR_BACKENDS=headless, software rendering, no XWayland) with a
configuration that binds Super+Z to `ravoqt --capturar`, as a user would, and a private D-Bus
session; then the real app (native Wayland) and a GTK program under Wayland. The key is pressed
through a virtual keyboard (wtype), so that Sway's own binding runs the command. Results come from
the test probe, the app's log and the clipboard (wl-paste).

Sway refuses to run as root: started as root, the case runs itself again as the unprivileged user
nobody (setpriv), with everything it makes owned by that user.
"""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))
import vigia_sni  # noqa: E402
from captura import OCUPADO, PYTHON, Cenario, Falhou, esperar  # noqa: E402

NADA_PARA_CAPTURAR = "não está a correr"


class CenarioSway(Cenario):
    def __init__(self):
        super().__init__()
        for nome in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "DESKTOP_STARTUP_ID"):
            self.ambiente.pop(nome, None)
        # No desktop portal back end: a wlroots desktop has none for shortcuts or keys, and the
        # ones installed here (KDE's, GNOME's) would otherwise stand in as a fallback.
        (self.pasta / "portais").mkdir()
        self.ambiente.update({
            "XDG_DESKTOP_PORTAL_DIR": str(self.pasta / "portais"),
            "WLR_BACKENDS": "headless",
            "WLR_RENDERER": "pixman",
            "WLR_LIBINPUT_NO_DEVICES": "1",
        })
        configuracao = self.pasta / "sway.conf"
        configuracao.write_text(
            "xwayland disable\n"
            "output HEADLESS-1 resolution 1280x800\n"
            f"bindsym Mod4+z exec {shlex.quote(os.environ['RAVOQT_EXECUTAVEL'])} --capturar\n",
            encoding="utf-8")
        self.sway_log = open(self.pasta / "sway.log", "w", encoding="utf-8")
        processo = subprocess.Popen(["sway", "-c", str(configuracao)], env=self.ambiente,
                                    stdin=subprocess.DEVNULL, stdout=self.sway_log,
                                    stderr=subprocess.STDOUT)
        self.processos.append(processo)
        execucao = self.casa / "run"

        def tomada():
            if processo.poll() is not None:
                raise Falhou("o Sway terminou: " + (self.pasta / "sway.log").read_text()[-800:])
            nomes = [p.name for p in execucao.glob("wayland-*") if not p.name.endswith(".lock")]
            return nomes[0] if nomes else None

        self.ambiente["WAYLAND_DISPLAY"] = esperar(tomada, 45, "a tomada do Sway")
        # The user's keyboard: a headless Sway has none, and without a keyboard on the seat no
        # window gets the keyboard focus. A virtual one that stays (wtype, waiting) plays it.
        self.lancar("wtype", "-s", "3600000", "")

    def programa_wayland(self, modo, conteudo="", stdin=subprocess.DEVNULL):
        """The GTK test program under Wayland, in front with the focus."""
        self.ambiente["GDK_BACKEND"] = "wayland"
        try:
            processo = self.lancar_programa_teste(modo, conteudo, stdin)
        finally:
            del self.ambiente["GDK_BACKEND"]
        time.sleep(0.2)
        return processo

    def focar_programa(self):
        """The test program back in front, through Sway's own command."""
        tomadas = list((self.casa / "run").glob("sway-ipc.*.sock"))
        subprocess.run(["swaymsg", "-s", str(tomadas[0]), '[title="^programa de teste$"] focus'],
                       env=self.ambiente, check=True, capture_output=True, timeout=10)

    def premir_atalho(self):
        """Super+Z through a virtual keyboard: Sway's binding runs `ravoqt --capturar`."""
        subprocess.run(["wtype", "-M", "logo", "-k", "z", "-m", "logo"], env=self.ambiente,
                       check=True, timeout=10)

    def clipboard_wayland(self, tipo=None):
        comando = ["wl-paste", "--no-newline"] + (["--type", tipo] if tipo else [])
        return subprocess.run(comando, env=self.ambiente, capture_output=True, text=True,
                              timeout=20).stdout

    def capturas_no_log(self):
        return [l for l in self.log() if l.startswith("atalho: ")]

    def fechar(self):
        super().fechar()
        self.sway_log.close()


def caso_texto(c):
    c.arrancar_app("--fundo")
    assert not any("teclado virtual" in l or "controlo de dados" in l for l in c.log()), c.log()
    c.programa_wayland("texto", "alfa\tbeta\ngama\tdelta\népsilon\tzeta")
    antes = len(c.entradas())
    c.premir_atalho()
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard", entrada
    assert entrada["texto"] == "alfa\tbeta\ngama\tdelta\népsilon\tzeta", entrada
    # The copy the virtual keyboard asked for is what the clipboard holds now.
    assert c.clipboard_wayland() == "alfa\tbeta\ngama\tdelta\népsilon\tzeta"
    # The grid is drawn in our window, which the delivery brought forward.
    c.esperar_texto("zeta")
    assert c.pagina("return document.querySelectorAll('td').length;") >= 6
    primeira = c.capturas_no_log()
    assert len(primeira) == 1 and primeira[0].startswith("atalho: frente=0 nossa=Some(1) "), primeira
    # Pressed again with our own window in front: no copy is sent, the clipboard is read as is.
    esperar(lambda: c.pagina("return document.hasFocus();"), 30, "a nossa janela com o foco")
    antes = len(c.entradas())
    c.premir_atalho()
    assert c.nova_entrada(antes)["texto"] == "alfa\tbeta\ngama\tdelta\népsilon\tzeta"
    segunda = c.capturas_no_log()[1:]
    assert len(segunda) == 1 and segunda[0].startswith("atalho: frente=1 nossa=Some(1) "), segunda
    # The page's own copy from the keyboard (Enter on the table's cell cursor) lands on the
    # Wayland clipboard, where other programs read it.
    assert c.pagina("const g = document.querySelector('[role=grid]'); g.focus();"
                    " return document.activeElement === g;")
    subprocess.run(["wtype", "-k", "Return"], env=c.ambiente, check=True, timeout=10)
    esperar(lambda: c.clipboard_wayland() == "alfa", 20, "a célula no clipboard")


def caso_anterior_html(c):
    # An earlier copy (an HTML table, from another program) is still on the clipboard; the
    # program in front has nothing selected, so its Ctrl+C leaves the clipboard as it was.
    tabela = "<table><tr><th>Nome</th><th>Preço</th></tr><tr><td>Maçã</td><td>1,20</td></tr></table>"
    copia = c.lancar("wl-copy", "--foreground", "--type", "text/html", tabela)
    esperar(lambda: "<table>" in c.clipboard_wayland("text/html"), 30, "a tabela no clipboard")
    c.arrancar_app("--fundo")
    c.programa_wayland("vazio")
    antes = len(c.entradas())
    c.premir_atalho()
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard" and entrada["html"] == tabela, entrada
    c.esperar_texto("Maçã")
    assert copia.poll() is None  # the owner served the read and still holds the clipboard


def caso_dono_mudo(c):
    # The clipboard's owner stops answering (a copy program frozen after it took the clipboard):
    # the read gives up within its bound, the page keeps answering meanwhile, and the user is
    # told the clipboard is busy.
    mudo = c.lancar("wl-copy", "--foreground", "do mudo")
    esperar(lambda: c.clipboard_wayland() == "do mudo", 30, "o dono no clipboard")
    mudo.send_signal(signal.SIGSTOP)
    try:
        c.arrancar_app("--fundo")
        c.programa_wayland("vazio")
        antes = len(c.entradas())
        c.premir_atalho()
        time.sleep(1.5)
        assert c.pagina("return 1 + 1;") == 2
        assert len(c.entradas()) == antes, "the capture did not wait for the owner"
        entrada = c.nova_entrada(antes, limite=30)
        assert entrada["tipo"] == "nada" and entrada["motivo"] == OCUPADO, entrada
        # A program that copies takes the clipboard from the frozen owner: the next capture
        # reads it.
        c.programa_wayland("texto", "depois\tdo mudo")
        antes = len(c.entradas())
        c.premir_atalho()
        assert c.nova_entrada(antes).get("texto") == "depois\tdo mudo"
    finally:
        mudo.send_signal(signal.SIGCONT)


def caso_ficheiros(c):
    # Files a file manager copied (text/uri-list, CRLF lines, percent-encoded, a comment line)
    # are read through data control and open as a grid of files; one that vanished since is left
    # out.
    pasta = c.pasta / "cópias"
    (pasta / "Évora").mkdir(parents=True)
    (pasta / "preço final.csv").write_text("a;b\n", encoding="utf-8")
    lista = [pasta / "preço final.csv", pasta / "Évora", pasta / "sumiu.txt"]
    uris = "# copiados\r\n" + "".join(f"{p.as_uri()}\r\n" for p in lista)
    copia = c.lancar("wl-copy", "--foreground", "--type", "text/uri-list", uris)
    esperar(lambda: "sumiu" in c.clipboard_wayland("text/uri-list"), 10, "os ficheiros no clipboard")
    c.arrancar_app("--fundo")
    c.programa_wayland("vazio")
    antes = len(c.entradas())
    c.premir_atalho()
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard", entrada
    itens = {i["nome"]: i for i in entrada["ficheiros"]}
    assert set(itens) == {"preço final.csv", "Évora"}, entrada
    assert itens["Évora"]["ePasta"] and itens["preço final.csv"]["bytes"] == 4, itens
    assert itens["preço final.csv"]["caminho"] == str(lista[0]), itens
    c.esperar_texto("preço final.csv")
    assert copia.poll() is None


def caso_sem_protocolos(c):
    # A compositor with neither data control nor a virtual keyboard (GNOME's, played by Sway with
    # the app told not to use them): no keys are sent, our window takes the focus and the
    # clipboard is read through GTK, with what an earlier copy left there.
    copia = c.lancar("wl-copy", "--foreground", "de antes\tcopiado")
    esperar(lambda: c.clipboard_wayland() == "de antes\tcopiado", 30, "a cópia no clipboard")
    c.arrancar_app("--fundo", extra={"RAVOQT_TESTE_SEM_PROTOCOLOS": "1"})
    avisos = [l for l in c.log() if l.startswith("wayland: ")]
    assert len(avisos) == 2 and "teclado virtual" in avisos[0] and "foco" in avisos[1], avisos
    c.programa_wayland("vazio")
    antes = len(c.entradas())
    c.premir_atalho()
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard" and entrada["texto"] == "de antes\tcopiado", entrada
    c.esperar_texto("copiado")
    assert copia.poll() is None


def caso_sem_instancia(c):
    # Bound in the desktop but pressed before the program runs: nothing starts, and it says so.
    resultado = subprocess.run([os.environ["RAVOQT_EXECUTAVEL"], "--capturar"], env=c.ambiente,
                               capture_output=True, text=True, timeout=20)
    assert resultado.returncode == 1, resultado
    assert NADA_PARA_CAPTURAR in resultado.stderr, resultado.stderr
    time.sleep(3)  # a start would have written its probe within this
    assert not c.sonda.exists(), "the full program started"


def caso_ativacao(c):
    # Our window on screen behind the program in front: Sway gives the shortcut's command no
    # activation token, so it refuses the window the focus until it appears anew.
    c.arrancar_app()
    esperar(lambda: c.pagina("return document.hasFocus();"), 10, "a janela com o foco")
    c.programa_wayland("texto", "alfa\tbeta")
    esperar(lambda: not c.pagina("return document.hasFocus();"), 10, "a janela atrás do programa")
    antes = len(c.entradas())
    c.premir_atalho()
    assert c.nova_entrada(antes).get("texto") == "alfa\tbeta"
    esperar(lambda: c.pagina("return document.hasFocus();"), 10, "a janela à frente")
    assert any(l.startswith("wayland: o ambiente não deu o foco") for l in c.log()), c.log()


def caso_bandeja(c):
    # A desktop with a tray (a StatusNotifierItem host, as KDE's or GNOME's AppIndicator
    # extension): the icon says the shortcut is the desktop's own, with no Win+Z to turn on.
    itens = c.pasta / "itens"
    itens.touch()
    vigia = c.lancar(PYTHON, str(AQUI / "vigia_sni.py"), "servir", str(itens),
                     stdout=subprocess.PIPE)
    assert vigia.stdout.readline().strip() == "pronto"
    c.arrancar_app("--fundo")
    nome, caminho = esperar(lambda: itens.read_text().split(), 45, "o registo do ícone")[:2]

    def ler():
        return vigia_sni.ler_item(nome, caminho)

    item = esperar(lambda: (lambda i: i if len(i["entradas"]) == 4 else None)(ler()), 10,
                   "o menu com quatro entradas")
    assert item["titulo"] == "ravoQT — atalho do ambiente (ravoqt --capturar)", item["titulo"]
    assert [(t, a) for t, a, _ in item["entradas"]] == [
        ("Abrir o ravoQT", True),
        ("Pôr no botão direito do gestor de ficheiros e no arranque", True),
        ("Atalho: o do ambiente (ravoqt --capturar)", False),
        ("Sair", True),
    ], item["entradas"]
    # The click the indicator passes on opens the hidden window, with the focus.
    assert not c.pagina("return document.hasFocus();")
    vigia_sni.clique_secundario(nome, caminho)
    esperar(lambda: c.pagina("return document.hasFocus();"), 10, "a janela aberta pelo ícone")


CASOS = {nome[5:]: f for nome, f in globals().items() if nome.startswith("caso_")}


NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def alcancaveis(*caminhos):
    """Whether the user nobody can read (and run) these files where they are."""
    verificar = 'for f; do [ -r "$f" ] || exit 1; done'
    return subprocess.run(NOBODY + ["sh", "-c", verificar, "sh", *caminhos]).returncode == 0


def como_utilizador_comum(programa):
    """Runs `programa` (this case, or a benchmark) again as nobody, in a D-Bus session of its
    own. Where nobody cannot reach the build (a clone inside root's home), the two executables
    and these scripts are copied into the case's folder first."""
    pasta = Path(tempfile.mkdtemp(prefix="ravoqt-sway-"))
    os.chown(pasta, 65534, 65534)
    ambiente = dict(os.environ, TMPDIR=str(pasta), HOME=str(pasta), NO_AT_BRIDGE="1")
    programa = Path(programa).resolve()
    executavel = Path(os.environ["RAVOQT_EXECUTAVEL"])
    if not alcancaveis(executavel, programa, AQUI / "programa_teste.py"):
        copias = pasta / "copia"
        shutil.copytree(AQUI, copias / "testes", ignore=shutil.ignore_patterns("__pycache__"))
        (copias / "bin").mkdir()
        for nome in ("ravoqt", "ravoqt-janela"):
            shutil.copy2(executavel.parent / nome, copias / "bin" / nome)
        ambiente["RAVOQT_EXECUTAVEL"] = str(copias / "bin/ravoqt")
        if programa.parent == AQUI:
            programa = copias / "testes" / programa.name
        subprocess.run(["chown", "-R", "65534:65534", str(copias)], check=True)
    comando = NOBODY + ["dbus-run-session", "--", PYTHON, str(programa)] + sys.argv[1:]
    try:
        return subprocess.run(comando, env=ambiente).returncode
    finally:
        # The desktop portal's documents service mounts a folder in there, and lets go of it
        # only as it ends, after the session's bus: until then the folder cannot go.
        for _ in range(40):
            subprocess.run(["rm", "-rf", str(pasta)], check=False, stderr=subprocess.DEVNULL)
            if not pasta.exists():
                break
            time.sleep(0.25)


def main():
    if os.getuid() == 0:
        sys.exit(como_utilizador_comum(__file__))
    caso = CASOS[sys.argv[1]]
    cenario = CenarioSway()
    try:
        caso(cenario)
    except (Falhou, AssertionError) as erro:
        print(f"FALHOU {sys.argv[1]}: {erro}", file=sys.stderr)
        for linha in cenario.registos()[-15:]:
            print("  sonda:", "\t".join(linha)[:300], file=sys.stderr)
        print("  log:", "\n  log: ".join(cenario.log()[-15:]), file=sys.stderr)
        sys.exit(1)
    finally:
        cenario.fechar()
    print(f"ok {sys.argv[1]}")


if __name__ == "__main__":
    main()
