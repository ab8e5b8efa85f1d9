"""Shortcut press → grid drawn in a Wayland session, under a real headless Sway (atalho.sh runs
it after the X11 measurement, in the same run).

As atalho.py, but the press is Super+Z typed through a virtual keyboard, so that Sway's own
binding runs `ravoqt --capturar`; the capture sends Ctrl+C through the app's virtual keyboard and
reads the clipboard through data control. Each round puts a new marked text in the GTK test
program (under Wayland), brings it to the front with swaymsg, presses, and takes the time from
just before wtype starts (its own start is counted: there is no in-process virtual keyboard here)
to the frame after the page's table first shows the mark. With the X11 median in
RAVOQT_BENCH_X11_MS it also checks the goal: at most 1.5 times the X11 figure.
Exit status 0 either way, 1 when the run broke off or measured nothing.
"""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "host/tests/linux"))
import captura  # noqa: E402
import wayland_sway  # noqa: E402
from atalho import ARRANQUE_S, VOLTAS, linha_do_programa, medir_volta  # noqa: E402

FATOR = 1.5


def main():
    if os.getuid() == 0:
        return wayland_sway.como_utilizador_comum(__file__)
    c = wayland_sway.CenarioSway()
    tempos = []
    interrompido = False
    try:
        c.arrancar_app("--fundo")
        time.sleep(ARRANQUE_S)
        programa = c.programa_wayland("texto", "a\tb", stdin=subprocess.PIPE)
        # Round 0 is the first grid after start (the hidden window's first show): not counted.
        for volta in range(0, VOLTAS + 1):
            marca = f"marca-{volta}"
            programa.stdin.write(f"col\\tvalor\\n{marca}\\t{volta}\n")
            programa.stdin.flush()
            assert linha_do_programa(programa) == "trocado"
            if volta > 0:
                c.focar_programa()
            time.sleep(0.2)
            tempo = medir_volta(c, marca, c.premir_atalho)
            if tempo is None:
                print(f"round {volta}: the grid did not show {marca}")
            elif volta > 0:
                tempos.append(tempo)
            # As a user would, look at the grid until the window has the focus: where the
            # compositor refuses it at once, the window appears anew a moment later and takes it,
            # which would otherwise land in the next round's press.
            captura.esperar(lambda: c.pagina("return document.hasFocus();"), 10,
                            "a nossa janela com o foco")
    except (captura.Falhou, AssertionError) as erro:
        interrompido = True
        print(f"atalho (Wayland): broke off ({erro})")
        for linha in c.registos()[-6:]:
            print("  probe:", "\t".join(linha)[:200])
    finally:
        c.fechar()
    if not tempos:
        print("Wayland (headless Sway): shortcut → grid: no measurements")
        return 1
    mediana = statistics.median(tempos)
    linha = (f"Wayland (headless Sway): shortcut → grid drawn, {len(tempos)} rounds: median "
             f"{mediana:.0f} ms (min {min(tempos):.0f}, max {max(tempos):.0f})")
    x11 = os.environ.get("RAVOQT_BENCH_X11_MS")
    if x11:
        meta = FATOR * float(x11)
        linha += f"; goal ≤ {FATOR} × X11 ({meta:.0f} ms): {'met' if mediana <= meta else 'MISSED'}"
    print(linha)
    return 1 if interrompido else 0


if __name__ == "__main__":
    sys.exit(main())
