"""Start-up timings of the Linux app; run by arranque.sh inside host/tests/linux/ambiente.sh."""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "host" / "tests" / "linux"))
from janela import EXECUTAVEL, Aplicacao, esperar  # noqa: E402

RODADAS_CARGA = 9
RODADAS_ENTREGA = 20
MINIMO = os.environ.get("RAVOQT_WEBKIT_MINIMO")

# The steps of a start, in order, as (name, label): the probe's "etapa" records, the page's files
# served, the load, then the page's own timing (Navigation Timing, read after the load).
ETAPAS = [
    ("main", "main entered (launcher, GTK and WebKit linked)"),
    ("gtk", "GTK initialised"),
    ("vista", "web view made"),
    ("pedida", "page asked of the view"),
    ("ciclo", "event loop runs (tray, shortcut set up)"),
    ("html", "index.html served (web process up)"),
    ("js", "page script served"),
    ("carregada", "page loaded"),
    ("script", "page: its script run (DOMContentLoaded)"),
    ("evento", "page: its load event"),
]
TEMPOS_DA_PAGINA = """
const n = performance.getEntriesByType("navigation")[0];
return {origem: performance.timeOrigin, script: n.domContentLoadedEventEnd, evento: n.loadEventEnd};
"""


def etapas_de(app):
    """Seconds from spawning to each step of ETAPAS this start reached."""
    vistas = {}
    for instante, tipo, campos in app.linhas():
        chave = None
        if tipo == "etapa":
            chave = campos[0]
        elif tipo == "ficheiro" and campos[0].endswith("/index.html"):
            chave = "html"
        elif tipo == "ficheiro" and campos[0].endswith(".js"):
            chave = "js"
        elif tipo == "carregada":
            chave = "carregada"
        if chave is not None:
            vistas.setdefault(chave, instante - app.inicio)
    pagina = app.correr_script(TEMPOS_DA_PAGINA)
    for chave in ("script", "evento"):
        if pagina[chave] > 0:
            vistas[chave] = (pagina["origem"] + pagina[chave]) / 1000 - app.inicio
    return vistas


def carga():
    """Seconds from spawning the program to the page's load, and to each step, per run."""
    tempos, etapas = [], []
    for i in range(RODADAS_CARGA):
        app = Aplicacao("--fundo", nome=f"carga-{i}")
        try:
            app.esperar_carga()
            tempos.append(app.de_tipo("carregada")[0][0] - app.inicio)
            etapas.append(etapas_de(app))
        finally:
            app.parar()
    return tempos, etapas


def piso(ambiente):
    """Seconds from spawning the bare WebKitGTK window to its page's load, per run."""
    tempos = []
    for _ in range(RODADAS_CARGA):
        inicio = time.time()
        r = subprocess.run([MINIMO], env=dict(os.environ, **ambiente), capture_output=True,
                           text=True, timeout=60)
        if r.returncode == 0 and r.stdout.strip().isdigit():
            tempos.append(int(r.stdout.strip()) / 1000 - inicio)
    return tempos


def sem_gpu():
    """Whether this machine has no GPU render node: the app then paints and composites on the CPU."""
    try:
        return not any(p.name.startswith("renderD") for p in Path("/dev/dri").iterdir())
    except OSError:
        return True


def tabela_de_etapas(etapas):
    print("  steps of a start (median ms from spawning; the step's own share):")
    anterior = 0.0
    for chave, rotulo in ETAPAS:
        valores = [e[chave] for e in etapas if chave in e]
        if not valores:
            continue
        mediana = statistics.median(valores) * 1000
        print(f"    {rotulo:<48} {mediana:7.1f}  (+{mediana - anterior:5.1f})")
        anterior = mediana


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
    tempos, etapas = carga()
    linha("start → page loaded", tempos, 0.4)
    tabela_de_etapas(etapas)
    if MINIMO:
        variantes = [("floor: bare WebKitGTK window, as it comes", {})]
        if sem_gpu():
            variantes.append(("floor: the same, painting as the app's", {
                "WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}))
        for rotulo, ambiente in variantes:
            medidos = piso(ambiente)
            if medidos:
                mediana = statistics.median(medidos) * 1000
                print(f"{rotulo:<44} median {mediana:7.1f} ms  min {min(medidos) * 1000:7.1f} ms  "
                      f"max {max(medidos) * 1000:7.1f} ms")
    tempos, pasta = entregas()
    linha("second start handed over (--fundo)", tempos, 0.01)
    print(f"{'second start with a folder → entry':<38} {pasta * 1000:7.1f} ms (includes the batch's 350 ms wait)")


if __name__ == "__main__":
    main()
