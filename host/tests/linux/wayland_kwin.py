"""End-to-end tests of the capture in a KDE Plasma session, under a real headless KWin.

  wayland_kwin.py CASO        (RAVOQT_EXECUTAVEL names the launcher)

Cases: teclas_portal, sem_portal, atalho_portal, atalho_reserva.
Each case starts its own KWin (`kwin_wayland --virtual`, no XWayland) in a private D-Bus session,
with KDE's desktop portal (xdg-desktop-portal with its KDE back end, found through a portal folder
of the case's own), then the real app (native Wayland) and a GTK program under Wayland. ravoQT's
keys reach the program in front through the RemoteDesktop portal; the clipboard is read through
data control, which KWin offers.

KDE 5.27 asks no consent for an unsandboxed program's RemoteDesktop session (it only shows a
notification), so nothing needs granting ahead.

KWin refuses to run as root like Sway: started as root, the case runs itself again as nobody.
"""

import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

from gi.repository import Gio, GLib

AQUI = Path(__file__).resolve().parent
sys.path.insert(0, str(AQUI))
import vigia_sni  # noqa: E402
from captura import PYTHON, Cenario, Falhou, esperar  # noqa: E402
from wayland_sway import CenarioSway, como_utilizador_comum  # noqa: E402

PORTAIS = Path("/usr/share/xdg-desktop-portal/portals")
TOMADA = "wayland-ravoqt"
# What the activated services (the portal and its back end) must see of the session.
PARA_SERVICOS = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                 "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORM",
                 "XDG_DESKTOP_PORTAL_DIR", "LANG", "LANGUAGE", "NO_AT_BRIDGE")


def kwin_executavel(pasta):
    """kwin_wayland, or a copy of it where it cannot run: Debian gives it the file capability
    cap_sys_resource, which a container without that capability refuses to exec (a copy has none
    and runs as any program)."""
    try:
        subprocess.run(["kwin_wayland", "--version"], capture_output=True, timeout=20)
        return "kwin_wayland"
    except PermissionError:
        copia = pasta / "kwin_wayland"
        shutil.copyfile(shutil.which("kwin_wayland"), copia)
        copia.chmod(0o755)
        return str(copia)


def pid_no_barramento(nome):
    """The process that holds `nome` on this case's session bus, if any."""
    barramento = Gio.bus_get_sync(Gio.BusType.SESSION)
    try:
        return barramento.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", GLib.Variant("(s)", (nome,)), None,
            Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    except GLib.Error:
        return None


class CenarioKwin(Cenario):
    programa_wayland = CenarioSway.programa_wayland
    clipboard_wayland = CenarioSway.clipboard_wayland
    capturas_no_log = CenarioSway.capturas_no_log

    def __init__(self, portais=("kde.portal",), atalhos_kde=""):
        super().__init__()
        # KDE's shortcut settings (kglobalshortcutsrc), read by KWin as it starts.
        (self.casa / ".config/kglobalshortcutsrc").write_text(atalhos_kde, encoding="utf-8")
        for nome in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "DESKTOP_STARTUP_ID"):
            self.ambiente.pop(nome, None)
        # Only the portal back ends the case names: others installed here (GNOME's) stay out.
        pasta_portais = self.pasta / "portais"
        pasta_portais.mkdir()
        for nome in portais:
            shutil.copyfile(PORTAIS / nome, pasta_portais / nome)
        self.ambiente.update({
            "XDG_CURRENT_DESKTOP": "KDE",
            "XDG_DESKTOP_PORTAL_DIR": str(pasta_portais),
            "QT_QPA_PLATFORM": "wayland",
            "WAYLAND_DISPLAY": TOMADA,
        })
        subprocess.run(["dbus-update-activation-environment"] +
                       [f"{n}={self.ambiente[n]}" for n in PARA_SERVICOS if n in self.ambiente],
                       env=self.ambiente, check=True, timeout=20)
        self.kwin_log = open(self.pasta / "kwin.log", "w", encoding="utf-8")
        processo = subprocess.Popen(
            [kwin_executavel(self.pasta), "--virtual", "--socket", TOMADA, "--width", "1280",
             "--height", "800"],
            env=self.ambiente, stdin=subprocess.DEVNULL, stdout=self.kwin_log,
            stderr=subprocess.STDOUT)
        self.processos.append(processo)

        def pronto():
            if processo.poll() is not None:
                raise Falhou("o KWin terminou: " + (self.pasta / "kwin.log").read_text()[-800:])
            return (self.casa / "run" / TOMADA).exists()

        esperar(pronto, 30, "a tomada do KWin")

    def fechar(self):
        # The documents portal (started by the portal) mounts a folder in XDG_RUNTIME_DIR: it
        # ends before the case's folder goes, or the folder cannot be removed.
        documentos = pid_no_barramento("org.freedesktop.portal.Documents")
        super().fechar()
        if documentos:
            os.kill(documentos, signal.SIGTERM)
            esperar(lambda: not Path(f"/proc/{documentos}").exists(), 30, "o fim do portal")
            shutil.rmtree(self.pasta, ignore_errors=True)
        self.kwin_log.close()


# linux/input-event-codes.h
KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_LEFTALT, KEY_LEFTMETA, KEY_Z, KEY_X, KEY_C = (29, 42, 56, 125, 44,
                                                                            45, 46)
# Qt's key codes, as kglobalaccel takes them
QT_META, QT_KEY_X = 0x10000000, 0x58


class PortalDoTeste:
    """The test's own client of the desktop portal, on this case's session bus."""

    def __init__(self):
        self.barramento = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.nome = self.barramento.get_unique_name()[1:].replace(".", "_")
        self.pedidos = 0

    def pedir(self, interface, metodo, argumentos, limite=20):
        """A portal call answered through its request object: (code, results)."""
        self.pedidos += 1
        token = f"teste{self.pedidos}"
        caminho = f"/org/freedesktop/portal/desktop/request/{self.nome}/{token}"
        contexto = GLib.MainContext.new()
        contexto.push_thread_default()
        resposta = []
        subscricao = self.barramento.signal_subscribe(
            "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response",
            caminho, None, Gio.DBusSignalFlags.NONE,
            lambda *sinal: resposta.append(sinal[5].unpack()))
        try:
            self.barramento.call_sync(
                "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", interface,
                metodo, argumentos(GLib.Variant("s", token)), None, Gio.DBusCallFlags.NONE,
                limite * 1000, None)
            prazo = time.monotonic() + limite
            while not resposta and time.monotonic() < prazo:
                contexto.iteration(False) or time.sleep(0.01)
        finally:
            self.barramento.signal_unsubscribe(subscricao)
            contexto.pop_thread_default()
        if not resposta:
            raise Falhou(f"o portal não respondeu a {metodo}")
        return resposta[0]

    def chamar(self, interface, metodo, argumentos):
        self.barramento.call_sync("org.freedesktop.portal.Desktop",
                                  "/org/freedesktop/portal/desktop", interface, metodo,
                                  argumentos, None, Gio.DBusCallFlags.NONE, 5000, None)


class TecladoDoTeste(PortalDoTeste):
    """The user's keyboard: a headless KWin has none, so the test types through a RemoteDesktop
    session of its own, whose keys KWin handles as a keyboard's (its shortcuts included)."""

    RD = "org.freedesktop.portal.RemoteDesktop"

    def __init__(self):
        super().__init__()

        def sessao():
            codigo, resultados = self.pedir(self.RD, "CreateSession", lambda t: GLib.Variant(
                "(a{sv})", ({"handle_token": t, "session_handle_token": t},)))
            self.sessao = resultados["session_handle"]
            self.pedir(self.RD, "SelectDevices", lambda t: GLib.Variant(
                "(oa{sv})", (self.sessao, {"handle_token": t, "types": GLib.Variant("u", 1)})))
            codigo, _ = self.pedir(self.RD, "Start", lambda t: GLib.Variant(
                "(osa{sv})", (self.sessao, "", {"handle_token": t})))
            return codigo == 0

        # KDE's portal fails a session while it has not yet seen the outputs, just started.
        esperar(sessao, 45, "a sessão RemoteDesktop do teste")

    def premir(self, *teclas):
        """The keys pressed in order, then released in reverse order."""
        for tecla, estado in [(t, 1) for t in teclas] + [(t, 0) for t in reversed(teclas)]:
            self.chamar(self.RD, "NotifyKeyboardKeycode",
                        GLib.Variant("(oa{sv}iu)", (self.sessao, {}, tecla, estado)))


def capturar(c):
    """What the desktop's shortcut runs: the running instance captures."""
    subprocess.run([os.environ["RAVOQT_EXECUTAVEL"], "--capturar"], env=c.ambiente, check=True,
                   timeout=20)


def caso_teclas_portal(c):
    c.arrancar_app("--fundo")
    esperar(lambda: "portal: as teclas vão pelo portal RemoteDesktop" in c.log(), 30,
            "a sessão RemoteDesktop")
    assert any("teclado virtual" in l for l in c.log()), c.log()
    c.programa_wayland("texto", "um\tdois\ntrês\tquatro")
    antes = len(c.entradas())
    capturar(c)
    entrada = c.nova_entrada(antes)
    # Only the Ctrl+C the portal delivered puts the program's selection on the clipboard.
    assert entrada["tipo"] == "clipboard" and entrada["texto"] == "um\tdois\ntrês\tquatro", entrada
    assert c.clipboard_wayland() == "um\tdois\ntrês\tquatro"
    c.esperar_texto("quatro")


def caso_sem_portal(c):
    # No portal back end at all: the app says once why no keys go, and the capture reads what an
    # earlier copy left on the clipboard.
    copia = c.lancar("wl-copy", "--foreground", "de antes\tcopiado")
    esperar(lambda: c.clipboard_wayland() == "de antes\tcopiado", 30, "a cópia no clipboard")
    c.arrancar_app("--fundo")
    aviso = "portal: sem teclas para o programa da frente (o ambiente não oferece o portal"
    esperar(lambda: any(l.startswith(aviso) for l in c.log()), 30, "o aviso do portal")
    c.programa_wayland("texto", "selecionado\tmas não copiado")
    antes = len(c.entradas())
    capturar(c)
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard" and entrada["texto"] == "de antes\tcopiado", entrada
    assert copia.poll() is None
    # Said once each: why no keys go, and that the desktop's own shortcut is the way in.
    assert sorted(l for l in c.log() if l.startswith("portal: ")) == [
        "portal: o ambiente não oferece o portal GlobalShortcuts; o atalho do próprio ambiente "
        "corre `ravoqt --capturar`",
        aviso + " RemoteDesktop); a captura lê o que já está no clipboard"], c.log()


def item_da_bandeja(c):
    """The tray: a StatusNotifierWatcher of the test's own (KWin runs without Plasma's panel);
    a function that reads ravoQT's item (title, menu entries) once it registers."""
    itens = c.pasta / "itens"
    itens.touch()
    vigia = c.lancar(PYTHON, str(AQUI / "vigia_sni.py"), "servir", str(itens),
                     stdout=subprocess.PIPE)
    assert vigia.stdout.readline().strip() == "pronto"

    def ler():
        # KDE's portal shows an item of its own while a remote-control session lasts.
        def nosso():
            linhas = [l.split() for l in itens.read_text().splitlines() if l.strip()]
            for nome, caminho in linhas:
                try:
                    item = vigia_sni.ler_item(nome, caminho)
                except vigia_sni.dbus.DBusException:
                    continue  # an item that went away
                if item["id"] == "ravoqt":
                    return item
            return None

        return esperar(nosso, 45, "o registo do ícone")

    return ler


def mostra_atalho(c, bandeja, rotulo):
    """Whether the page, the channel and the tray all show `rotulo` as the shortcut."""
    item = bandeja()
    return (c.rotulos()[-1:] == [rotulo] and item["titulo"] == f"ravoQT — {rotulo}"
            and (f"Atalho: {rotulo}", False) in [(t, a) for t, a, _ in item["entradas"]]
            and c.pagina('return await window.__RAVOQT__.invocar("atalho_ativo");') == rotulo)


def atalho_do_portal(c, rotulo, teclas):
    teclado = TecladoDoTeste()
    bandeja = item_da_bandeja(c)
    c.arrancar_app("--fundo")
    # The label is the desktop's own text for the key it bound, wherever the shortcut is shown.
    esperar(lambda: mostra_atalho(c, bandeja, rotulo), 30, f"o rótulo {rotulo} do portal")
    assert f"portal: o atalho da captura é {rotulo} (GlobalShortcuts)" in c.log(), c.log()
    esperar(lambda: "portal: as teclas vão pelo portal RemoteDesktop" in c.log(), 30,
            "a sessão RemoteDesktop")
    c.programa_wayland("texto", "cinco\tseis")
    antes = len(c.entradas())
    teclado.premir(*teclas)
    entrada = c.nova_entrada(antes)
    assert entrada["tipo"] == "clipboard" and entrada["texto"] == "cinco\tseis", entrada
    assert len(c.capturas_no_log()) == 1, c.capturas_no_log()
    return teclado, bandeja


def caso_atalho_portal(c):
    teclado, bandeja = atalho_do_portal(c, "Meta+Z", (KEY_LEFTMETA, KEY_Z))
    # The user gives the shortcut another key in KDE's settings (which set it through
    # kglobalaccel, as here): the new key is shown, and it captures.
    Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
        "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "setForeignShortcut",
        GLib.Variant("(asai)", (["ravoqt", "capturar", "ravoqt", "Capturar a seleção no ravoQT"],
                                [QT_META | QT_KEY_X])), None, Gio.DBusCallFlags.NONE, 5000, None)
    esperar(lambda: mostra_atalho(c, bandeja, "Meta+X"), 30, "o rótulo Meta+X")
    antes = len(c.entradas())
    teclado.premir(KEY_LEFTMETA, KEY_X)
    assert c.nova_entrada(antes)["texto"] == "cinco\tseis"


# The user's KDE settings hold no key for ravoQT's Meta+Z shortcut (KDE names the shortcut's
# owner after ravoQT's session, "ravoqt"): the desktop binds none, and the fallback is asked.
SEM_WIN_Z = "[ravoqt]\n_k_friendly_name=ravoqt\ncapturar=none,none,Capturar a seleção no ravoQT\n"


def caso_atalho_reserva(c):
    atalho_do_portal(c, "Ctrl+Alt+Shift+C", (KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_LEFTALT, KEY_C))


CASOS = {nome[5:]: f for nome, f in globals().items() if nome.startswith("caso_")}
# How each case's desktop is made, where it differs.
DESKTOPS = {"sem_portal": {"portais": ()}, "atalho_reserva": {"atalhos_kde": SEM_WIN_Z}}


def main():
    if os.getuid() == 0:
        sys.exit(como_utilizador_comum(__file__))
    nome = sys.argv[1]
    cenario = CenarioKwin(**DESKTOPS.get(nome, {}))
    try:
        CASOS[nome](cenario)
    except (Falhou, AssertionError) as erro:
        print(f"FALHOU {nome}: {erro}", file=sys.stderr)
        for linha in cenario.registos()[-15:]:
            print("  sonda:", "\t".join(linha)[:300], file=sys.stderr)
        print("  log:", "\n  log: ".join(cenario.log()[-15:]), file=sys.stderr)
        print("  kwin:", (cenario.pasta / "kwin.log").read_text()[-1500:], file=sys.stderr)
        sys.exit(1)
    finally:
        cenario.fechar()
    print(f"ok {nome}")


if __name__ == "__main__":
    main()
