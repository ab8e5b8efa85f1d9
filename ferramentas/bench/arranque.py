"""Start-up timings of the Linux app; run by arranque.sh inside host/tests/linux/ambiente.sh."""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "host" / "tests" / "linux"))
from janela import EXECUTAVEL, Aplicacao, esperar  # noqa: E402

RODADAS_CARGA = 5
RODADAS_ENTREGA = 20


def carga():
    """Seconds from spawning the program to the page's load event, per run."""
    tempos = []
    for i in range(RODADAS_CARGA):
        app = Aplicacao("--fundo", nome=f"carga-{i}")
        try:
            app.esperar_carga()
            tempos.append(app.de_tipo("carregada")[0][0] - app.inicio)
        finally:
            app.parar()
    return tempos


def entregas():
    """Seconds a later start takes to hand its arguments over and end, and the folder's road."""
    app = Aplicacao("--fundo", nome="entregas")
    tempos = []
    try:
        app.esperar_carga()
        for _ in range(RODADAS_ENTREGA):
            codigo, duracao, _ = app.segundo_arranque("--fundo")
            if codigo == 0:
                tempos.append(duracao)
        pasta = Path(os.environ["AMBIENTE_RAIZ"])
        inicio = time.time()
        app.segundo_arranque(str(pasta))
        instante, _ = esperar(lambda: app.eventos() and app.eventos()[-1])
        return tempos, instante - inicio
    finally:
        app.parar()


def linha(nome, tempos, objetivo):
    mediana = statistics.median(tempos)
    estado = "met" if mediana <= objetivo else "NOT met"
    print(f"{nome:<38} median {mediana * 1000:7.1f} ms  min {min(tempos) * 1000:7.1f} ms  "
          f"max {max(tempos) * 1000:7.1f} ms  goal ≤ {objetivo * 1000:.0f} ms: {estado}")


def main():
    print(f"program: {EXECUTAVEL}; system load: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    linha("start → page loaded", carga(), 0.4)
    tempos, pasta = entregas()
    linha("second start handed over (--fundo)", tempos, 0.01)
    print(f"{'second start with a folder → entry':<38} {pasta * 1000:7.1f} ms (includes the batch's 350 ms wait)")


if __name__ == "__main__":
    main()
