"""Shortcut press → grid drawn, on a real X server with the real app (run by atalho.sh).

The app starts in the background and is left idle for a moment, as after a login. Then each of
21 rounds puts a new marked text in the GTK test program, brings it to the front, presses Super+Z
and takes the time from the press to the frame after the page's table first shows the mark (two
animation frames: the one with the table has been painted; the window shows it a few ms before
the second begins). The press is sent from this process through the X test extension, so its
time is the moment the X server gets the keys (a key-pressing program started for it would add
its own start, some 10 ms). The first round, the first grid after start (the hidden window's first show), is reported apart; the
median and spread of the other 20 are checked against the goal, and the first one against the
same goal. Exit status 0 either way, 1 when the run broke off or measured nothing.
"""

import ctypes
import json
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "host/tests/linux"))
import captura  # noqa: E402

VOLTAS = 20
META_MS = 150
ARRANQUE_S = 5  # idle time between the start and the first capture

ESPERAR_GRELHA = """
const marca = %s;
const tem = () => (document.querySelector("table")?.textContent ?? "").includes(marca);
await new Promise((pronto) => {
  if (tem()) return pronto();
  const vigia = new MutationObserver(() => { if (tem()) { vigia.disconnect(); pronto(); } });
  vigia.observe(document.body, {childList: true, subtree: true, characterData: true});
  setTimeout(pronto, 5000);
});
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
return tem() ? Date.now() : null;
"""


class TecladoX:
    """Keys pressed from this process through the X test extension, as a keyboard would."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.ecra = self.x11.XOpenDisplay(None)
        if not self.ecra:
            raise captura.Falhou("sem ligação ao X")

    def premir(self, *teclas):
        """Presses the keys in order and lets them go in reverse; the time of the press in ms."""
        codigos = [self.x11.XKeysymToKeycode(self.ecra, self.x11.XStringToKeysym(t.encode()))
                   for t in teclas]
        inicio = time.time() * 1000
        for codigo in codigos:
            self.xtst.XTestFakeKeyEvent(self.ecra, codigo, True, 0)
        for codigo in reversed(codigos):
            self.xtst.XTestFakeKeyEvent(self.ecra, codigo, False, 0)
        self.x11.XFlush(self.ecra)
        return inicio

    def fechar(self):
        self.x11.XCloseDisplay(self.ecra)


def linha_do_programa(programa):
    """The test program's next line that is not its note of a copy made ("copiado", printed at
    each Ctrl+C, the capture's own included)."""
    while True:
        linha = programa.stdout.readline()
        if not linha:
            raise captura.Falhou("o programa de teste terminou")
        if linha.strip() != "copiado":
            return linha.strip()


def medir_volta(c, marca, premir):
    """One round, the same on every desktop: the page starts watching for `marca` before the
    press (its answer comes later); the time in ms from the press (`premir()` answers its time,
    or None for the moment it is called) to the frame after the table first shows the mark, or
    None when it never did."""
    antes = len(c.linhas("resultado"))
    Path(str(c.sonda) + ".js").write_text(ESPERAR_GRELHA % json.dumps(marca))
    c.app.send_signal(captura.signal.SIGUSR1)
    time.sleep(0.3)
    chamada = time.time() * 1000
    inicio = premir() or chamada
    linha = captura.esperar(lambda: c.linhas("resultado")[antes:], 10, "a grelha")[0]
    desenhada = json.loads(linha[2])
    return None if desenhada is None else desenhada - inicio


def main():
    c = captura.Cenario()
    tempos = []
    primeira = None
    interrompido = False
    teclado = None
    try:
        teclado = TecladoX()
        c.arrancar_app("--fundo")
        captura.esperar(lambda: c.linhas("carregada"), 30, "a página carregada")
        time.sleep(ARRANQUE_S)
        programa = c.programa("texto", "a\tb", stdin=subprocess.PIPE)
        # Round 0 is the first grid after start: the hidden window's first show.
        for volta in range(0, VOLTAS + 1):
            marca = f"marca-{volta}"
            programa.stdin.write(f"col\\tvalor\\n{marca}\\t{volta}\n")
            programa.stdin.flush()
            assert linha_do_programa(programa) in ("pronto", "trocado")
            c.ativar_programa()
            tempo = medir_volta(c, marca, lambda: teclado.premir("Super_L", "z"))
            if tempo is None:
                print(f"round {volta}: the grid did not show {marca}")
                continue
            if volta == 0:
                primeira = tempo
            else:
                tempos.append(tempo)
    except (captura.Falhou, AssertionError) as erro:
        interrompido = True
        print(f"atalho: broke off ({erro})")
        for linha in c.registos()[-6:]:
            print("  probe:", "\t".join(linha)[:200])
    finally:
        if teclado:
            teclado.fechar()
        c.fechar()
    if not tempos:
        print("shortcut → grid: no measurements")
        return 1
    if primeira is not None:
        print(f"first grid after start (first show of the window): {primeira:.0f} ms; "
              f"goal ≤ {META_MS} ms: {'met' if primeira <= META_MS else 'MISSED'}")
    mediana = statistics.median(tempos)
    print(f"shortcut → grid drawn, {len(tempos)} rounds: median {mediana:.0f} ms "
          f"(min {min(tempos):.0f}, max {max(tempos):.0f}); goal ≤ {META_MS} ms: "
          f"{'met' if mediana <= META_MS else 'MISSED'}")
    return 1 if interrompido else 0


if __name__ == "__main__":
    sys.exit(main())
