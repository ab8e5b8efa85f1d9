"""End-to-end tests of the capture in a GNOME session, under a real headless Mutter.

  wayland_mutter.py CASO        (RAVOQT_EXECUTAVEL names the launcher)

Each case starts its own Mutter (`--headless --wayland --no-x11`, one virtual monitor) in a private
D-Bus session; then the real app (native Wayland) and a GTK program under Wayland. Mutter offers
neither data control nor a virtual keyboard, as on a GNOME desktop: the capture reads the clipboard
through GTK once our own window has the focus, and nothing the app does sends keys.

The user's keyboard is a virtual one of Mutter's own remote-desktop service (the compositor's D-Bus
interface, not the portal): a headless Mutter has no keyboard, and without one no window gets the
keyboard focus, and no program the clipboard. Results come from the test probe and the app's log.

The desktop portal finds its back ends in a folder of the case's own: none, or GNOME's alone for
the case of the RemoteDesktop keys, whose consent dialog the user's keyboard answers (the
dialog's accessibility tree says where the focus is).

Mutter's session is that of the user nobody, as with Sway (see wayland_sway.py).
"""

import ast
import os
import select
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path

import dbus
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))
from captura import Cenario, Falhou, esperar  # noqa: E402
from wayland_sway import como_utilizador_comum  # noqa: E402

ECRA = "ravoqt-mutter"
PORTAIS = Path("/usr/share/xdg-desktop-portal/portals")

# Linux input-event codes the test types with.
KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_LEFTMETA, KEY_C, KEY_Z = 29, 42, 125, 46, 44
KEY_TAB, KEY_ENTER, KEY_SPACE = 15, 28, 57


class Teclado:
    """The user's keyboard: a remote-desktop session of Mutter's own, kept while the case runs."""

    def __init__(self):
        barramento = dbus.SessionBus()
        servico = "org.gnome.Mutter.RemoteDesktop"
        gestor = dbus.Interface(barramento.get_object(servico, "/org/gnome/Mutter/RemoteDesktop"),
                                servico)
        caminho = gestor.CreateSession()
        self.sessao = dbus.Interface(barramento.get_object(servico, caminho),
                                     servico + ".Session")
        self.sessao.Start()
        # The seat gains its keyboard with the device's first key.
        self.premir(KEY_LEFTSHIFT)

    def premir(self, *codigos, antes_de_largar=None):
        """A chord: each key pressed in order, then released in reverse."""
        for codigo in codigos:
            self.sessao.NotifyKeyboardKeycode(dbus.UInt32(codigo), True)
        if antes_de_largar:
            antes_de_largar()
        for codigo in reversed(codigos):
            self.sessao.NotifyKeyboardKeycode(dbus.UInt32(codigo), False)


def elementos(no, papel):
    """Every descendant of `no` in the accessibility tree with role `papel`, in order."""
    achados = []
    for i in range(no.get_child_count()):
        filho = no.get_child_at_index(i)
        if filho is not None:
            if filho.get_role() == papel:
                achados.append(filho)
            achados += elementos(filho, papel)
    return achados


def dialogo_do_portal():
    """GNOME's portal back end in the accessibility tree, once its dialog shows its buttons."""
    area = Atspi.get_desktop(0)
    for i in range(area.get_child_count()):
        app = area.get_child_at_index(i)
        if app is not None and app.get_name() == "xdg-desktop-portal-gnome" and \
                len(elementos(app, Atspi.Role.PUSH_BUTTON)) >= 2:
            return app
    return None


def tem(elemento, estado):
    return elemento.get_state_set().contains(estado)


def ate(condicao, limite):
    """Whether `condicao` holds within `limite` seconds."""
    fim = time.monotonic() + limite
    while not condicao():
        if time.monotonic() > fim:
            return False
        time.sleep(0.05)
    return True


class CenarioMutter(Cenario):
    def __init__(self, portal_gnome=False):
        super().__init__()
        for nome in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "DESKTOP_STARTUP_ID"):
            self.ambiente.pop(nome, None)
        self.ambiente["XDG_CURRENT_DESKTOP"] = "ubuntu:GNOME"  # Ubuntu's GNOME names itself so
        self.mutter_log = open(self.pasta / "mutter.log", "w", encoding="utf-8")
        processo = subprocess.Popen(
            ["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x800",
             "--wayland-display", ECRA],
            env=self.ambiente, stdin=subprocess.DEVNULL, stdout=self.mutter_log,
            stderr=subprocess.STDOUT)
        self.processos.append(processo)
        tomada = self.casa / "run" / ECRA

        def pronto():
            if processo.poll() is not None:
                raise Falhou("o Mutter terminou: " + (self.pasta / "mutter.log").read_text()[-800:])
            return tomada.exists()

        esperar(pronto, 30, "a tomada do Mutter")
        self.ambiente["WAYLAND_DISPLAY"] = ECRA
        # The desktop portal finds its back ends in a folder of the case's own: GNOME's alone
        # where the case asks for it, none otherwise (its consent dialog for the keys would take
        # the focus from the program in front).
        portais = self.pasta / "portais"
        portais.mkdir()
        if portal_gnome:
            shutil.copy(PORTAIS / "gnome.portal", portais)
        self.ambiente["XDG_DESKTOP_PORTAL_DIR"] = str(portais)
        # What the bus starts on demand (dconf's writer, the portals) lives in this session too.
        barramento = dbus.SessionBus()
        dbus.Interface(barramento.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                       "org.freedesktop.DBus").UpdateActivationEnvironment(
            {k: v for k, v in self.ambiente.items()
             if k.startswith("XDG_") or k in ("HOME", "WAYLAND_DISPLAY")})
        self.teclado = esperar(self._teclado, 30, "o teclado do Mutter")

    @staticmethod
    def _teclado():
        try:
            return Teclado()
        except dbus.exceptions.DBusException:
            return None

    def programa_wayland(self, modo, conteudo="", stdin=subprocess.DEVNULL):
        """The GTK test program under Wayland, in front with the focus."""
        self.ambiente["GDK_BACKEND"] = "wayland"
        try:
            self.programa = self.lancar_programa_teste(modo, conteudo, stdin)
        finally:
            del self.ambiente["GDK_BACKEND"]
        return self.programa

    def linha_do_programa(self, linha, descricao, limite=10):
        """Waits until the program in front prints `linha`."""
        saida = self.programa.stdout

        def chegou():
            prontos, _, _ = select.select([saida], [], [], 0)
            return bool(prontos) and saida.readline().strip() == linha

        esperar(chegou, limite, descricao)

    def capturar(self):
        """What GNOME's shortcut runs, `ravoqt --capturar`, started with no activation token."""
        subprocess.run([os.environ["RAVOQT_EXECUTAVEL"], "--capturar"], env=self.ambiente,
                       check=True, timeout=20)

    def copiar(self):
        """Ctrl+C in the program in front, until its copy is on the clipboard. On a loaded machine
        a key of the remote-desktop keyboard may reach the program before its keyboard focus
        does: pressed again, as a user would."""
        for _ in range(3):
            self.teclado.premir(KEY_LEFTCTRL, KEY_C)
            try:
                return self.linha_do_programa("copiado", "a cópia do programa no clipboard", 5)
            except Falhou:
                pass
        raise Falhou("a cópia do programa não chegou ao clipboard")

    def lancado(self):
        self.linha_do_programa("lancado", "o comando do atalho lançado")

    def consentir(self):
        """Answers GNOME's consent dialog for the remote-desktop session as a keyboard user would:
        ticks "Allow remote interaction" (the accept button stays disabled until then), moves to
        the accept button (the dialog's last, whatever the language) and presses Enter. The
        dialog's accessibility tree says where the focus is."""
        dialogo = esperar(dialogo_do_portal, 30, "o diálogo de consentimento do GNOME")
        caixa = elementos(dialogo, Atspi.Role.CHECK_BOX)[0]
        aceitar = elementos(dialogo, Atspi.Role.PUSH_BUTTON)[-1]
        self.focar_com_tab(caixa)
        self.teclado.premir(KEY_SPACE)
        esperar(lambda: tem(caixa, Atspi.StateType.CHECKED), 10, "a interação permitida")
        esperar(lambda: tem(aceitar, Atspi.StateType.SENSITIVE), 10, "o botão de aceitar ativo")
        self.focar_com_tab(aceitar)
        self.teclado.premir(KEY_ENTER)

    def focar_com_tab(self, alvo):
        for _ in range(20):
            if ate(lambda: tem(alvo, Atspi.StateType.FOCUSED), 1):
                return
            self.teclado.premir(KEY_TAB)
        raise Falhou("o Tab não chegou ao elemento do diálogo")

    def capturas_no_log(self):
        return [l for l in self.log() if l.startswith("atalho: ")]

    def fechar(self):
        super().fechar()
        self.mutter_log.close()


def caso_texto(c):
    c.arrancar_app("--fundo")
    avisos = [l for l in c.log() if l.startswith("wayland: ")]
    assert len(avisos) == 2 and "teclado virtual" in avisos[0] and "foco" in avisos[1], avisos
    c.programa_wayland("texto", "alfa\tbeta\ngama\tdelta")
    # Nothing a program may do sends keys here: the user copies, then presses the shortcut.
    c.copiar()
    antes = len(c.entradas())
    c.capturar()
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard" and entrada["texto"] == "alfa\tbeta\ngama\tdelta", entrada
    # Read once our window had the focus, and drawn there.
    c.esperar_texto("delta")
    assert c.pagina("return document.hasFocus();")
    assert c.capturas_no_log()[0].startswith("atalho: frente=1 "), c.capturas_no_log()
    # Hidden again (Escape) and another program in front with a new copy: the next press reads
    # that one, not what our window saw last.
    c.pagina('await window.__RAVOQT__.invocar("esconder"); return 1;')
    c.programa_wayland("texto", "segunda\tcópia")
    c.copiar()
    antes = len(c.entradas())
    c.capturar()
    assert c.nova_entrada(antes).get("texto") == "segunda\tcópia"
    c.esperar_texto("cópia")


# How the shortcut's command is started while our window is on screen behind the program in
# front. A desktop's launcher hands the command an activation token (GLib as DESKTOP_STARTUP_ID,
# newer launchers as XDG_ACTIVATION_TOKEN only), and with it our window may come forward; with
# none, Mutter refuses it the focus and the window has to appear anew (which the log says).
ARRANQUES = [
    ("DESKTOP_STARTUP_ID", "{ravoqt} --capturar"),
    ("XDG_ACTIVATION_TOKEN",
     "sh -c 'XDG_ACTIVATION_TOKEN=$DESKTOP_STARTUP_ID; export XDG_ACTIVATION_TOKEN;"
     " unset DESKTOP_STARTUP_ID; exec {ravoqt} --capturar'"),
    ("sem token", None),
]
REAPARECER = "wayland: o ambiente não deu o foco à janela já aberta"


def caso_ativacao(c):
    c.arrancar_app()
    esperar(lambda: c.pagina("return document.hasFocus();"), 10, "a janela com o foco")
    for n, (nome, comando) in enumerate(ARRANQUES):
        texto = f"{nome}\t{n}"
        if comando:
            c.ambiente["PROGRAMA_TESTE_ATALHO"] = comando.format(
                ravoqt=shlex.quote(os.environ["RAVOQT_EXECUTAVEL"]))
        else:
            c.ambiente.pop("PROGRAMA_TESTE_ATALHO", None)
        c.programa_wayland("texto", texto)
        esperar(lambda: not c.pagina("return document.hasFocus();"), 10,
                f"a janela atrás do programa ({nome})")
        c.copiar()
        antes = len(c.entradas())
        if comando:
            # The desktop's shortcut, played by the program in front (it has the focus a
            # launcher's token needs): Super+Z there starts the command with a token, on the
            # press, while the keys are held, as a desktop's own shortcut does (a key event
            # after the token would make it stale).
            c.teclado.premir(KEY_LEFTMETA, KEY_Z, antes_de_largar=c.lancado)
        else:
            c.capturar()
        assert c.nova_entrada(antes).get("texto") == texto, nome
        esperar(lambda: c.pagina("return document.hasFocus();"), 10, f"a janela à frente ({nome})")
    # With no token, nothing but appearing anew gives the window the focus.
    assert any(l.startswith(REAPARECER) for l in c.log()), c.log()


def caso_teclas_portal(c):
    # GNOME's RemoteDesktop portal (xdg-desktop-portal-gnome 43): ravoQT asks for the keyboard at
    # start, GNOME asks the user in its own dialog (at every start: this portal hands back no
    # restore token, so nothing is kept), and the capture's Ctrl+C then reaches the program in
    # front through the portal: the test copies nothing itself.
    c.arrancar_app("--fundo")
    c.consentir()
    esperar(lambda: "portal: as teclas vão pelo portal RemoteDesktop" in c.log(), 20,
            "as teclas pelo portal")
    c.programa_wayland("texto", "pelo\tportal")
    antes = len(c.entradas())
    c.capturar()
    entrada = c.nova_entrada(antes)
    assert entrada.get("texto") == "pelo\tportal", entrada
    c.esperar_texto("portal")
    assert not (c.casa / ".local/state/ravoQT/teclado-portal.token").exists()


caso_teclas_portal.portal_gnome = True


TECLAS_GNOME = "org.gnome.settings-daemon.plugins.media-keys"
NOSSO_GNOME = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/ravoqt/"
OUTRO_GNOME = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"


def caso_instalar(c):
    # GNOME's settings as a GNOME session keeps them (dconf), read back with gsettings.
    def gsettings(*argumentos):
        return subprocess.run(["gsettings", *argumentos], env=c.ambiente, check=True,
                              capture_output=True, text=True, timeout=10).stdout.strip()

    def atalho(caminho, chave):
        return gsettings("get", f"{TECLAS_GNOME}.custom-keybinding:{caminho}", chave)

    def ravoqt(*argumentos):
        subprocess.run([os.environ["RAVOQT_EXECUTAVEL"], *argumentos], env=c.ambiente, check=True,
                       timeout=20)

    # A shortcut of the user's own, there before.
    gsettings("set", TECLAS_GNOME, "custom-keybindings", f"['{OUTRO_GNOME}']")
    gsettings("set", f"{TECLAS_GNOME}.custom-keybinding:{OUTRO_GNOME}", "command", "gnome-terminal")
    gsettings("set", f"{TECLAS_GNOME}.custom-keybinding:{OUTRO_GNOME}", "binding", "<Super>t")
    c.arrancar_app("--fundo")
    ravoqt("--instalar")
    lista = f"['{OUTRO_GNOME}', '{NOSSO_GNOME}']"
    esperar(lambda: gsettings("get", TECLAS_GNOME, "custom-keybindings") == lista, 30,
            "o atalho na lista do GNOME")
    comando = ast.literal_eval(atalho(NOSSO_GNOME, "command"))
    assert shlex.split(comando) == [os.environ["RAVOQT_EXECUTAVEL"], "--capturar"], comando
    assert atalho(NOSSO_GNOME, "binding") == "'<Super>z'"
    assert atalho(NOSSO_GNOME, "name") == "'ravoQT'"
    # The command GNOME runs is the capture: run as GNOME would, it reaches the running instance.
    antes = len(c.entradas())
    subprocess.run(shlex.split(comando), env=c.ambiente, timeout=20, check=True)
    c.nova_entrada(antes)
    # The user moved it to another key: installing again keeps that key and adds no second entry.
    gsettings("set", f"{TECLAS_GNOME}.custom-keybinding:{NOSSO_GNOME}", "binding", "<Super>x")
    ravoqt("--instalar")
    time.sleep(2)  # a rewrite of the binding would land within this
    assert atalho(NOSSO_GNOME, "binding") == "'<Super>x'"
    assert gsettings("get", TECLAS_GNOME, "custom-keybindings") == lista
    # Removed: ours goes, the user's own stays as it was.
    ravoqt("--remover")
    c.app.wait(20)
    assert gsettings("get", TECLAS_GNOME, "custom-keybindings") == f"['{OUTRO_GNOME}']"
    assert atalho(NOSSO_GNOME, "command") == "''"
    assert atalho(OUTRO_GNOME, "command") == "'gnome-terminal'"
    assert atalho(OUTRO_GNOME, "binding") == "'<Super>t'"


CASOS = {nome[5:]: f for nome, f in globals().items() if nome.startswith("caso_")}


def main():
    if os.getuid() == 0:
        sys.exit(como_utilizador_comum(__file__))
    caso = CASOS[sys.argv[1]]
    cenario = CenarioMutter(portal_gnome=getattr(caso, "portal_gnome", False))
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
