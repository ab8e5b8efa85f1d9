"""Footprint of the real Linux app, run by memoria.sh inside host/tests/linux/ambiente.sh.

Every process of the program counts: the window process and the processes WebKit starts for it
(web content, network), found as its descendants. PSS and RSS are summed from each process's
/proc/PID/smaps_rollup. The states, in order: idle after a start in the background (the window
never shown); one small grid shown; a 20 000-row listing shown; that grid closed (Escape twice)
and 30 s later. Beside them, in the same run, a bare WebKitGTK window showing an empty page (the
floor). Goals: idle within 1.1× the floor; the listing at most 1.4× idle; the closed grid back
within 10 % of idle. Exit status 0 either way, 1 when the run broke off.
"""

import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "host" / "tests" / "linux"))
from janela import RAIZ, Aplicacao, Falhou, esperar, janelas_visiveis  # noqa: E402

MINIMO = os.environ["RAVOQT_WEBKIT_MINIMO"]
FICHEIROS = 20_001
ASSENTAR = 5  # seconds a state is left before it is measured
DEPOIS_DE_FECHAR = 30


def descendentes(pid):
    """The process and every process below it."""
    filhos = {}
    for entrada in Path("/proc").iterdir():
        if not entrada.name.isdigit():
            continue
        try:
            campos = (entrada / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        filhos.setdefault(int(campos[1]), []).append(int(entrada.name))
    todos, fila = [], [pid]
    while fila:
        p = fila.pop()
        todos.append(p)
        fila.extend(filhos.get(p, []))
    return todos


def nome(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def medir(pid):
    """Per process (name, PSS, RSS) in KiB, for the process and its descendants."""
    medidas = []
    for p in descendentes(pid):
        try:
            texto = Path(f"/proc/{p}/smaps_rollup").read_text()
        except OSError:
            continue
        valores = {}
        for linha in texto.splitlines():
            partes = linha.split()
            if len(partes) >= 2 and partes[0] in ("Pss:", "Rss:"):
                valores[partes[0]] = int(partes[1])
        medidas.append((nome(p), valores.get("Pss:", 0), valores.get("Rss:", 0)))
    return medidas


def mib(kib):
    return kib / 1024


def relatar(estado, medidas):
    pss = sum(m[1] for m in medidas)
    rss = sum(m[2] for m in medidas)
    partes = ", ".join(f"{n} {mib(p):.0f}/{mib(r):.0f}" for n, p, r in medidas)
    print(f"  {estado:<34} {mib(pss):6.0f} / {mib(rss):4.0f} MiB   ({partes})")
    return pss, rss


def escape_duas_vezes():
    ids = janelas_visiveis()
    if ids:
        subprocess.run(["xdotool", "windowactivate", "--sync", ids[0]], timeout=10)
    subprocess.run(["xdotool", "key", "Escape"], timeout=10)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "Escape"], timeout=10)


def main():
    pasta = RAIZ / "listagem"
    pasta.mkdir()
    subprocess.run(f"seq -f 'f%06g.txt' 0 {FICHEIROS - 1} | xargs touch", shell=True, cwd=pasta,
                   check=True, timeout=300)
    pequena = RAIZ / "pequena.csv"
    pequena.write_text("nome;cidade\nAna;Lisboa\nRui;Porto\n", encoding="utf-8")

    print("footprint, Linux app (WebKitGTK), PSS / RSS over every process, MiB:")
    chao = subprocess.Popen([MINIMO], cwd=RAIZ, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        esperar(lambda: len(descendentes(chao.pid)) >= 3, descricao="WebKit's processes")
        time.sleep(ASSENTAR)
        piso = relatar("floor: bare WebKitGTK window", medir(chao.pid))
    finally:
        chao.terminate()
        chao.wait(10)

    app = Aplicacao("--fundo", nome="memoria")
    try:
        app.esperar_carga()
        time.sleep(ASSENTAR)
        ocioso = relatar("idle after start (--fundo)", medir(app.processo.pid))

        app.segundo_arranque(str(pequena))
        app.esperar_texto("Lisboa")
        time.sleep(ASSENTAR)
        relatar("one small grid shown", medir(app.processo.pid))

        app.segundo_arranque(str(pasta))
        app.esperar_texto("f000000.txt")
        time.sleep(ASSENTAR)
        listagem = relatar(f"a {FICHEIROS - 1}-row listing shown", medir(app.processo.pid))

        esperar(lambda: (escape_duas_vezes(), not janelas_visiveis())[1], limite=30, passo=1,
                descricao="the grid closed and the window hidden")
        time.sleep(DEPOIS_DE_FECHAR)
        fechado = relatar(f"that grid closed, {DEPOIS_DE_FECHAR} s later", medir(app.processo.pid))
    except Falhou as erro:
        print(f"memoria: broke off ({erro})")
        return 1
    finally:
        app.parar()

    # PSS shares each page among the processes that map it, other programs on the machine
    # included: on a machine running other WebKit programs it moves with them, by tens of MiB
    # from one reading to the next (as do the private pages). RSS does not: the goals are judged
    # on it, and PSS is shown beside it.
    def objetivo(texto, a, b, meta):
        pss, rss = a[0] / b[0], a[1] / b[1]
        estado = "met" if rss <= meta else "MISSED"
        print(f"  {texto}: RSS {rss:.2f}× (goal ≤ {meta}×): {estado}; PSS {pss:.2f}×")

    objetivo("idle / floor", ocioso, piso, 1.1)
    objetivo("listing / idle", listagem, ocioso, 1.4)
    objetivo("closed grid / idle", fechado, ocioso, 1.1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
