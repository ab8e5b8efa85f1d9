"""Copy-all of a 20 000-row listing in the real Linux app (WebKitGTK), run by copia.sh inside
host/tests/linux/ambiente.sh.

The app is started with a folder of 25 000 files (the listing is cut at 20 000 rows, 9
columns). Real keystrokes (XTest): Ctrl+A once, then in each round Ctrl+C, timed from just before
the key press until the X CLIPBOARD is ours with the table offered as text/html. A full read of
the HTML flavour by another client is timed apart (the transfer itself, which the reading
program pays). Between rounds another client takes the clipboard. Prints the median and whether
the goal is met; exit status 0 either way, 1 when the run broke off. Then a few rounds press
Ctrl+C at once after a change of the selection (Escape, Ctrl+A, Ctrl+C in one burst), so that no
copy was made ahead: the figure the same goal holds for.
"""

import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "host" / "tests" / "linux"))
from janela import RAIZ, Aplicacao, Falhou, esperar, janelas_visiveis  # noqa: E402

FICHEIROS = 25_000
LINHAS = 20_000
VOLTAS = 7
VOLTAS_DE_IMEDIATO = 3
META_MS = 200


def xdotool(*argumentos):
    return subprocess.run(["xdotool", *argumentos], capture_output=True, text=True,
                          timeout=20).stdout.strip()


def alvos():
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                       capture_output=True, timeout=20)
    return r.stdout.decode(errors="replace").split() if r.returncode == 0 else []


def ler(alvo):
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", alvo],
                       capture_output=True, timeout=60)
    return r.stdout


def tomar_clipboard():
    """Another client takes the clipboard (xclip serves it until the next owner comes)."""
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=b"outro", timeout=20,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    esperar(lambda: "text/html" not in alvos(), limite=10, descricao="o clipboard de outro")


def main():
    pasta = RAIZ / "muitos"
    pasta.mkdir()
    subprocess.run(f"seq -f 'f%06g.txt' 0 {FICHEIROS - 1} | xargs touch", shell=True, cwd=pasta,
                   check=True, timeout=300)
    app = Aplicacao(str(pasta), nome="copia")
    tempos, leituras, de_imediato = [], [], []
    bytes_html = 0
    try:
        app.esperar_carga()
        esperar(janelas_visiveis, descricao="a janela")
        app.esperar_texto("f000000.txt")
        esperar(lambda: xdotool("getactivewindow", "getwindowname") == "ravoQT", limite=10,
                descricao="a janela à frente")
        xdotool("key", "ctrl+a")
        esperar(lambda: app.correr_script(
            'return document.body.innerText.includes("Copiar seleção (");'), limite=20,
            descricao="tudo selecionado")
        for _ in range(VOLTAS):
            tomar_clipboard()
            time.sleep(0.3)
            inicio = time.monotonic()
            xdotool("key", "ctrl+c")
            esperar(lambda: "text/html" in alvos(), limite=120, passo=0.005,
                    descricao="a cópia no clipboard")
            tempos.append((time.monotonic() - inicio) * 1000)
            inicio = time.monotonic()
            html = ler("text/html")
            leituras.append((time.monotonic() - inicio) * 1000)
            bytes_html = len(html)
            if html.count(b"<tr>") not in (LINHAS, LINHAS + 1):  # with or without titles
                raise Falhou(f"{html.count(b'<tr>')} rows in the copied table")
        for _ in range(VOLTAS_DE_IMEDIATO):
            tomar_clipboard()
            time.sleep(0.3)
            # The selection changes and Ctrl+C follows at once: nothing could be made ahead.
            xdotool("key", "Escape")
            inicio = time.monotonic()
            xdotool("key", "ctrl+a", "ctrl+c")
            esperar(lambda: "text/html" in alvos(), limite=120, passo=0.005,
                    descricao="a cópia no clipboard")
            de_imediato.append((time.monotonic() - inicio) * 1000)
    except Falhou as erro:
        print(f"copia: broke off ({erro})")
        return 1
    finally:
        app.parar()
    mediana = statistics.median(tempos)
    print(f"copy all, Linux app (WebKitGTK), {LINHAS} rows × 9, HTML {bytes_html / 1e6:.1f} MB, "
          f"{len(tempos)} rounds:")
    print(f"  Ctrl+C → on the X clipboard: median {mediana:.0f} ms "
          f"(min {min(tempos):.0f}, max {max(tempos):.0f}); goal ≤ {META_MS} ms: "
          f"{'met' if mediana <= META_MS else 'MISSED'}")
    print(f"  a full read of text/html by another program: median {statistics.median(leituras):.0f} ms")
    imediata = statistics.median(de_imediato)
    print(f"  Ctrl+A and Ctrl+C at once (nothing made ahead): median {imediata:.0f} ms "
          f"(min {min(de_imediato):.0f}, max {max(de_imediato):.0f}); goal ≤ {META_MS} ms: "
          f"{'met' if imediata <= META_MS else 'MISSED'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
