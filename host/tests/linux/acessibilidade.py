"""What a screen reader reads of the real Linux window, through AT-SPI, while the grid is driven
from the keyboard with real key presses.

    ambiente.sh /usr/bin/python3 acessibilidade.py leitor

Debian's python3 (its GObject bindings and the Atspi typelib). The desktop of ambiente.sh has
no accessibility bus by default (NO_AT_BRIDGE); here the program is started with one, which the
session bus starts on demand.
"""

import os
import subprocess
import sys
import time

os.environ.pop("NO_AT_BRIDGE", None)

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from janela import RAIZ, Aplicacao, Falhou, esperar, janelas_visiveis, verificar  # noqa: E402


def arvore(raiz):
    """Every accessible under raiz, depth first, as (accessible, role name, name, description)."""
    nos = []

    def visitar(no, fundo):
        if no is None or fundo > 60:
            return
        try:
            nos.append((no, no.get_role_name(), no.get_name() or "", no.get_description() or ""))
            filhos = no.get_child_count()
        except Exception:  # an object that went away while it was read
            return
        for i in range(filhos):
            visitar(no.get_child_at_index(i), fundo + 1)

    visitar(raiz, 0)
    return nos


def aplicacao_atspi():
    ambiente = Atspi.get_desktop(0)
    for i in range(ambiente.get_child_count()):
        app = ambiente.get_child_at_index(i)
        if app is not None and app.get_name() == "ravoqt":
            return app
    return None


def estados(no):
    conjunto = no.get_state_set()
    return {nome for nome, estado in (("selecionada", Atspi.StateType.SELECTED),
                                      ("focada", Atspi.StateType.FOCUSED))
            if conjunto.contains(estado)}


def texto_de(no):
    try:
        return Atspi.Text.get_text(no, 0, Atspi.Text.get_character_count(no)) or ""
    except Exception:  # no text in this one
        return ""


def teclas(*lista):
    for tecla in lista:
        subprocess.run(["xdotool", "key", "--clearmodifiers", tecla], timeout=10, check=True)
        time.sleep(0.15)


def caso_leitor():
    """The grid's name, its column titles, cells named by their text with "copy" in their
    description, the selection made with Shift+arrows and the cursor's cell focused, distinct
    names for controls that showed the same words, and a status line that reads the message
    alone."""
    csv = RAIZ / "dados.csv"
    csv.write_text("Código;Cidade\nPT-1001;Évora\nPT-1002;Porto\n", encoding="utf-8")
    app = Aplicacao(str(csv))
    try:
        app.esperar_carga()
        app.esperar_texto("Évora", "Porto")
        ids = esperar(janelas_visiveis, descricao="a janela aparecer")

        def ativa():
            subprocess.run(["xdotool", "windowactivate", ids[0]], timeout=10)
            r = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True,
                               timeout=10)
            return r.stdout.strip() == ids[0]

        esperar(ativa, limite=30, passo=0.2, descricao="a janela ficar ativa")
        app.correr_script('document.querySelector("[role=grid]").focus();')
        teclas("Down", "shift+Right")
        esperar(lambda: app.correr_script(
            'return document.querySelectorAll("td[aria-selected=true]").length;') == 2,
            descricao="a seleção feita com Shift+seta")

        def grelha_lida():
            ravoqt = aplicacao_atspi()
            nos = arvore(ravoqt) if ravoqt else []
            tabelas = [n for n in nos if n[1] == "table"]
            return nos if tabelas and any(n[1] == "table cell" for n in nos) else None

        nos = esperar(grelha_lida, descricao="a grelha na árvore de acessibilidade")
        tabela = [n for n in nos if n[1] == "table"][0]
        verificar(tabela[2] == "dados.csv", f"nome da tabela {tabela[2]!r}")
        titulos = [n[2] for n in nos if n[1] == "column header"]
        verificar(titulos[-2:] == ["Coluna 1", "Coluna 2"], f"títulos {titulos}")
        celulas = {n[2]: n for n in nos if n[1] == "table cell"}
        verificar(sorted(celulas) == sorted(["Código", "Cidade", "PT-1001", "Évora", "PT-1002",
                                             "Porto"]), f"células {sorted(celulas)}")
        verificar(celulas["PT-1001"][3] == "Copiar PT-1001",
                  f"descrição {celulas['PT-1001'][3]!r}")
        selecionadas = sorted(nome for nome, n in celulas.items() if "selecionada" in estados(n[0]))
        verificar(selecionadas == ["PT-1001", "Évora"], f"selecionadas {selecionadas}")
        # The cursor's cell is the one focused, which a screen reader announces as it moves.
        focadas = [nome for nome, n in celulas.items() if "focada" in estados(n[0])]
        verificar(focadas == ["Évora"], f"células com o foco {focadas}")

        controlos = [n[2] for n in nos if n[1] in ("push button", "toggle button", "menu item")]
        repetidos = sorted({c for c in controlos if controlos.count(c) > 1})
        verificar(repetidos == [], f"controlos com o mesmo nome: {repetidos}")
        for nome in ("Copiar tudo", "Copiar tudo (canto da tabela)", "Como está",
                     "Como está (letras)"):
            verificar(nome in controlos, f"falta o controlo {nome!r}: {controlos}")

        # A block copy: the status line reads out its message, not the preview under it.
        teclas("ctrl+c")
        app.esperar_texto("Copiado: 1 linha × 2 (Como está)", "PT-1001\tÉvora")

        def estado_lido():
            linha = [n for n in arvore(aplicacao_atspi()) if n[1] == "status bar"]
            if not linha:
                return None
            lido = "".join(texto_de(n[0]) for n in arvore(linha[0][0]))
            return lido if "Copiado" in lido else None

        lido = esperar(estado_lido, descricao="a mensagem na linha de estado")
        verificar("Copiado: 1 linha × 2 (Como está)" in lido and "PT-1001" not in lido,
                  f"a linha de estado lê {lido!r}")

        # Enter copies the cell under the cursor, as a click would.
        teclas("Return")
        app.esperar_texto("✓ Copiado: Évora")
    finally:
        app.parar()


CASOS = {nome[5:]: f for nome, f in globals().items() if nome.startswith("caso_")}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASOS:
        print(f"uso: acessibilidade.py {{{'|'.join(CASOS)}}}", file=sys.stderr)
        sys.exit(2)
    try:
        CASOS[sys.argv[1]]()
    except Falhou as erro:
        print(f"FALHOU {sys.argv[1]}: {erro}", file=sys.stderr)
        sys.exit(1)
    print(f"ok {sys.argv[1]}")
