"""End-to-end tests of the Linux window: the real program, WebKitGTK and X, under ambiente.sh.

    ambiente.sh python3 janela.py CASE

RAVOQT_EXECUTAVEL names the program; RAVOQT_ARTEFACTOS a folder for screenshots. The program is
watched through its test probe (RAVOQT_SONDA, see host/src/plataforma/linux/sonda.hpp): page
loads, emitted events, command answers, and scripts run in the page on SIGUSR1.
"""

import hashlib
import http.server
import json
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

from sonda import ler_sonda

EXECUTAVEL = os.path.abspath(os.environ.get("RAVOQT_EXECUTAVEL", "build/host/ravoqt"))
ARTEFACTOS = Path(os.environ.get("RAVOQT_ARTEFACTOS", "build/artefactos")).absolute()
RAIZ = Path(os.environ["AMBIENTE_RAIZ"])
LIMITE = 40.0  # seconds; generous, for a busy machine with two cores


class Falhou(Exception):
    pass


def verificar(condicao, mensagem):
    if not condicao:
        raise Falhou(mensagem)


def esperar(condicao, limite=LIMITE, passo=0.05, descricao="condição"):
    fim = time.monotonic() + limite
    while True:
        valor = condicao()
        if valor:
            return valor
        if time.monotonic() > fim:
            raise Falhou(f"tempo esgotado à espera de: {descricao}")
        time.sleep(passo)


def janelas_visiveis():
    r = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^ravoQT$"],
        capture_output=True, text=True, timeout=10,
    )
    return r.stdout.split()


class Aplicacao:
    """The running instance, started with the probe on."""

    def __init__(self, *argumentos, idioma="pt_PT.UTF-8", nome="app"):
        self.sonda = RAIZ / f"sonda-{nome}.txt"
        self.env = dict(os.environ, RAVOQT_SONDA=str(self.sonda), LANG=idioma)
        self.env.pop("LC_ALL", None)
        self.env.pop("LC_MESSAGES", None)
        self.log = open(RAIZ / f"{nome}.log", "wb")
        self.inicio = time.time()
        self.processo = subprocess.Popen(
            [EXECUTAVEL, *argumentos], env=self.env, cwd=RAIZ,
            stdout=self.log, stderr=subprocess.STDOUT,
        )

    def linhas(self):
        return [(int(tempo) / 1000.0, tipo, campos)
                for tempo, tipo, campos in ler_sonda(self.sonda)]

    def de_tipo(self, tipo):
        return [l for l in self.linhas() if l[1] == tipo]

    def esperar_carga(self):
        esperar(lambda: self.de_tipo("carregada") or self.processo.poll() is not None,
                descricao="a página carregar")
        verificar(self.processo.poll() is None, f"o programa terminou ({self.processo.returncode})")
        # A hidden window is first drawn off screen, then unmapped: wait until it is.
        if self.aquecimento("inicio"):
            esperar(lambda: self.aquecimento("fim"), descricao="o fim do aquecimento")

    def aquecimento(self, fase):
        return [l for l in self.de_tipo("aquecimento") if l[2] == [fase]]

    def eventos(self, nome="ravoqt:entrada"):
        return [(t, json.loads(c[1])) for t, _, c in self.de_tipo("evento") if c[0] == nome]

    def correr_script(self, corpo, limite=LIMITE):
        """Runs `corpo` as the body of an async function in the page; its result, from JSON."""
        antes = len(self.de_tipo("resultado")) + len(self.de_tipo("erro"))
        Path(str(self.sonda) + ".js").write_text(corpo, encoding="utf-8")
        self.processo.send_signal(signal.SIGUSR1)

        def chegou():
            saidas = [l for l in self.linhas() if l[1] in ("resultado", "erro")]
            return saidas[antes] if len(saidas) > antes else None

        _, tipo, campos = esperar(chegou, limite, descricao="o resultado do script")
        verificar(tipo == "resultado", f"o script falhou: {campos}")
        return json.loads(campos[0]) if campos[0] != "undefined" else None

    def texto_da_pagina(self):
        return self.correr_script("return document.body.innerText;")

    def esperar_texto(self, *pedacos):
        ultimo = [""]

        def tem():
            ultimo[0] = self.texto_da_pagina()
            return all(p in ultimo[0] for p in pedacos)

        try:
            esperar(tem, passo=0.2, descricao=f"a página mostrar {pedacos}")
        except Falhou as erro:
            raise Falhou(f"{erro}; a página mostra: {ultimo[0][:500]!r}") from None
        return ultimo[0]

    def segundo_arranque(self, *argumentos, cwd=None):
        """A later start: returns (exit code, seconds it took)."""
        inicio = time.monotonic()
        r = subprocess.run([EXECUTAVEL, *argumentos], env=self.env, cwd=cwd or RAIZ,
                           capture_output=True, timeout=30)
        return r.returncode, time.monotonic() - inicio, r.stderr.decode(errors="replace")

    def parar(self):
        if self.processo.poll() is None:
            self.processo.terminate()
            try:
                self.processo.wait(10)
            except subprocess.TimeoutExpired:
                self.processo.kill()
                self.processo.wait(10)
        self.log.close()


def captura(nome):
    """Screenshot of the whole screen, kept under build/ as a test artefact. A window just shown
    paints a moment later, so it waits (bounded) until the window's area is not one flat colour."""
    ARTEFACTOS.mkdir(parents=True, exist_ok=True)
    destino = ARTEFACTOS / nome

    def pintada():
        subprocess.run(["import", "-window", "root", str(destino)], timeout=30, check=True)
        cores = subprocess.run(["convert", str(destino), "-crop", "900x500+190+150", "-format", "%k", "info:"],
                               capture_output=True, text=True, timeout=30).stdout
        return cores.strip().isdigit() and int(cores) > 8

    try:
        esperar(pintada, limite=20, passo=0.3, descricao="a janela ser pintada")
    except Falhou:
        pass  # the screenshot is kept as it is: an artefact to look at, not a check
    return destino


# ---- cases ----

def caso_espera():
    """The app starts, shows the waiting screen in the window, in the user's language, naming
    Linux's things (the bridge says it runs on Linux)."""
    for idioma, texto, etiqueta in (
        ("pt_PT.UTF-8", "ficheiros no gestor de ficheiros) e carregue em Super+Z.", "pt-PT"),
        ("en_US.UTF-8", "files in the file manager) and press Super+Z.", "en-US"),
    ):
        app = Aplicacao(idioma=idioma, nome=f"app-{etiqueta}")
        try:
            app.esperar_carga()
            ids = esperar(janelas_visiveis, descricao="a janela aparecer")
            verificar(len(ids) == 1, f"uma janela, não {ids}")
            geometria = subprocess.run(["xdotool", "getwindowgeometry", ids[0]],
                                       capture_output=True, text=True, timeout=10).stdout
            verificar("1100x680" in geometria, f"tamanho da janela: {geometria}")
            if etiqueta == "en-US":
                # Smaller than the minimum: the window stops at 520 × 320.
                subprocess.run(["xdotool", "windowsize", "--sync", ids[0], "200", "150"], timeout=10)
                geometria = esperar(lambda: "520x320" in (g := subprocess.run(
                    ["xdotool", "getwindowgeometry", ids[0]], capture_output=True, text=True,
                    timeout=10).stdout) and g, limite=5, descricao="o tamanho mínimo")
            pagina = app.esperar_texto(texto, "ravoQT")
            for palavra in ("Win+Z", "Windows", "Explor"):
                verificar(palavra not in pagina, f"{palavra!r} na página: {pagina[:400]!r}")
            plataforma = app.correr_script("return window.__RAVOQT__.plataforma;")
            verificar(plataforma == "linux", f"plataforma {plataforma!r}")
            lingua = app.correr_script("return navigator.language;")
            verificar(lingua == etiqueta, f"navigator.language {lingua!r}, esperado {etiqueta!r}")
            if etiqueta == "pt-PT":
                print("captura:", captura("janela-espera.png"))
        finally:
            app.parar()
        # Ending the instance lets go of the lock: the next start becomes the instance again.


def preparar_pasta():
    pasta = RAIZ / "Pasta de teste"
    pasta.mkdir(exist_ok=True)
    (pasta / "relatório.txt").write_text("olá\n", encoding="utf-8")
    (pasta / "números.csv").write_text("a,b\n1,2\n", encoding="utf-8")
    (pasta / "sub").mkdir(exist_ok=True)
    return pasta


def caso_segunda_pasta():
    """A later start with a folder hands it over; the running window lists the folder."""
    pasta = preparar_pasta()
    app = Aplicacao()
    try:
        app.esperar_carga()
        codigo, duracao, erros = app.segundo_arranque(str(pasta))
        verificar(codigo == 0, f"o segundo arranque saiu com {codigo}: {erros}")
        print(f"segundo arranque: {duracao * 1000:.0f} ms")
        instante, entrada = esperar(lambda: app.eventos() and app.eventos()[-1],
                                    descricao="a entrada ser emitida")
        verificar(entrada["tipo"] == "ficheiros", f"entrada {entrada}")
        verificar(entrada["pastas"] == [str(pasta)], f"pastas {entrada['pastas']}")
        nomes = sorted(i["nome"] for i in entrada["itens"])
        verificar(nomes == ["números.csv", "relatório.txt", "sub"], f"itens {nomes}")
        app.esperar_texto("relatório.txt", "números.csv", "sub")
        print(f"entrada emitida {(instante - app.inicio):.2f} s depois do arranque")
        verificar(janelas_visiveis(), "a janela devia estar à vista")
    finally:
        app.parar()


def caso_segunda_csv():
    """A later start with one CSV file opens it as a table."""
    pasta = RAIZ / "dados"
    pasta.mkdir()
    csv = pasta / "dados.csv"
    csv.write_text("nome;cidade;idade\nAna;Évora;30\nRui;Porto;41\n", encoding="utf-8")
    app = Aplicacao("--fundo")
    try:
        app.esperar_carga()
        verificar(not janelas_visiveis(), "com --fundo a janela fica escondida")
        codigo, _, erros = app.segundo_arranque("dados.csv", cwd=pasta)
        verificar(codigo == 0, f"o segundo arranque saiu com {codigo}: {erros}")
        # A relative path is taken as the later start gave it; here the running instance's working
        # folder differs, so the full path is what reaches it when given.
        codigo, _, erros = app.segundo_arranque(str(csv))
        verificar(codigo == 0, f"o segundo arranque saiu com {codigo}: {erros}")
        _, entrada = esperar(lambda: app.eventos() and app.eventos()[-1],
                             descricao="a entrada ser emitida")
        verificar(entrada == {"tipo": "ficheiro", "caminho": str(csv), "nome": "dados.csv"},
                  f"entrada {entrada}")
        app.esperar_texto("Évora", "Porto", "Rui", "41", "cidade")
        leituras = [c for _, _, c in app.de_tipo("resposta") if c[0] == "ler_ficheiro"]
        verificar(leituras and leituras[-1][1] == "200", f"ler_ficheiro: {leituras}")
        esperar(janelas_visiveis, descricao="a entrega mostrar a janela")
        captura("janela-csv.png")
    finally:
        app.parar()


def caso_fechar_grelha():
    """A grid closed with Escape hides the window, the page's heap is collected (the web process's
    helper answers), and the page goes on working: the next grid shows."""
    primeira = RAIZ / "primeira.csv"
    primeira.write_text("nome;cidade\nAna;Évora\n", encoding="utf-8")
    segunda = RAIZ / "segunda.csv"
    segunda.write_text("nome;cidade\nRui;Porto\n", encoding="utf-8")
    app = Aplicacao("--fundo")
    try:
        app.esperar_carga()
        app.segundo_arranque(str(primeira))
        app.esperar_texto("Évora")
        ids = esperar(janelas_visiveis, descricao="a janela aparecer")

        # Under load a key can reach the window before the manager focuses it: pressed again
        # (a second Escape on the waiting screen hides a window already hiding) until it hides.
        def fechar():
            subprocess.run(["xdotool", "windowactivate", "--sync", ids[0]], timeout=10)
            subprocess.run(["xdotool", "key", "Escape"], timeout=10)
            try:
                return esperar(lambda: not janelas_visiveis(), limite=4, descricao="")
            except Falhou:
                return not janelas_visiveis()

        esperar(fechar, passo=0, descricao="o Escape esconder a janela")
        esperar(lambda: app.de_tipo("memoria"), descricao="a memória ser libertada")
        verificar(app.de_tipo("memoria")[-1][2] == ["libertada"],
                  f"memória: {app.de_tipo('memoria')}")
        verificar("Évora" not in app.texto_da_pagina(), "a grelha fechada ficou na página")
        app.segundo_arranque(str(segunda))
        app.esperar_texto("Porto")
        verificar(len(app.de_tipo("carregada")) == 1, "a página foi recarregada")
    finally:
        app.parar()


def caso_segunda_fundo():
    """A later start with --fundo changes nothing: no entry, the window stays as it was."""
    app = Aplicacao("--fundo")
    try:
        app.esperar_carga()
        time.sleep(0.5)
        verificar(not janelas_visiveis(), "com --fundo a janela fica escondida")
        antes = app.linhas()
        codigo, _, erros = app.segundo_arranque("--fundo")
        verificar(codigo == 0, f"o segundo arranque saiu com {codigo}: {erros}")
        time.sleep(3)  # well past the path batch's wait, even on a loaded machine
        verificar(not janelas_visiveis(), "a janela apareceu")
        verificar(app.linhas() == antes, f"algo mudou: {app.linhas()[len(antes):]}")
        # The contrast: a later start without arguments brings the window forward.
        codigo, _, _ = app.segundo_arranque()
        verificar(codigo == 0, "o segundo arranque sem argumentos falhou")
        esperar(janelas_visiveis, descricao="a janela aparecer")
        verificar(app.processo.poll() is None, "a instância terminou")
    finally:
        app.parar()


def caso_segunda_remover():
    """A later start with --remover makes the running instance end with exit code 0."""
    app = Aplicacao()
    try:
        app.esperar_carga()
        # The copy options live in local storage: it must outlive the process.
        app.correr_script('localStorage.setItem("ravoqt:teste", "guardado");')
        codigo, _, erros = app.segundo_arranque("--remover")
        verificar(codigo == 0, f"o segundo arranque saiu com {codigo}: {erros}")
        try:
            fim = app.processo.wait(LIMITE)
        except subprocess.TimeoutExpired:
            raise Falhou("a instância não terminou") from None
        verificar(fim == 0, f"a instância saiu com {fim}")
        # Nothing is left behind: a new start becomes the instance again.
        outra = Aplicacao("--fundo", nome="outra")
        try:
            outra.esperar_carga()
            guardado = outra.correr_script('return localStorage.getItem("ravoqt:teste");')
            verificar(guardado == "guardado", f"o armazenamento local perdeu-se: {guardado!r}")
        finally:
            outra.parar()
    finally:
        app.parar()


def caso_fechar():
    """Closing the window hides it; the process stays and a later start shows it again."""
    app = Aplicacao()
    try:
        app.esperar_carga()
        ids = esperar(janelas_visiveis, descricao="a janela aparecer")
        # The window manager's close (Alt+F4 in openbox) sends WM_DELETE_WINDOW.
        def ativa():
            subprocess.run(["xdotool", "windowactivate", ids[0]], timeout=10)
            r = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True, timeout=10)
            return r.stdout.strip() == ids[0]

        # Under load a key can reach the window before the manager has settled its focus, so
        # the close is asked again (a close of a hidden window is harmless) until it hides.
        def fechar():
            esperar(ativa, limite=10, passo=0.2, descricao="a janela ficar ativa")
            subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], timeout=10)
            try:
                return esperar(lambda: not janelas_visiveis(), limite=4, descricao="")
            except Falhou:
                return not janelas_visiveis()

        esperar(fechar, limite=LIMITE, passo=0, descricao="a janela esconder-se")
        time.sleep(1)
        verificar(app.processo.poll() is None, f"o processo terminou ({app.processo.returncode})")
        codigo, _, _ = app.segundo_arranque()
        verificar(codigo == 0, "o segundo arranque falhou")
        novos = esperar(janelas_visiveis, descricao="a janela voltar")
        verificar(novos == ids, f"a mesma janela, não outra: {ids} → {novos}")
        # The page was kept, not reloaded.
        verificar(len(app.de_tipo("carregada")) == 1, "a página foi recarregada")
    finally:
        app.parar()


def caso_aquecimento():
    """Started hidden, the window is drawn once off screen (the page and a sample grid) and
    unmapped again; its first real show is a managed window on the screen, focused, showing the
    waiting screen of the page it loaded, with no trace of the sample."""
    app = Aplicacao("--fundo")
    try:
        app.esperar_carga()  # through the warm-up's end
        fases = [(t, c[0]) for t, _, c in app.de_tipo("aquecimento")]
        verificar([f for _, f in fases] == ["inicio", "fim"], f"aquecimento: {fases}")
        verificar(fases[1][0] - fases[0][0] < 20, "o aquecimento só acabou pelo prazo")
        time.sleep(0.5)
        verificar(not janelas_visiveis(), "a janela ficou à vista depois do aquecimento")
        codigo, _, erros = app.segundo_arranque()
        verificar(codigo == 0, f"o segundo arranque saiu com {codigo}: {erros}")
        ids = esperar(janelas_visiveis, descricao="a janela aparecer")
        esperar(lambda: subprocess.run(["xdotool", "getactivewindow", "getwindowname"],
                                       capture_output=True, text=True, timeout=10).stdout.strip()
                == "ravoQT", descricao="a janela à frente, com o foco")
        geometria = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[0]],
                                   capture_output=True, text=True, timeout=10).stdout
        g = dict(linha.split("=", 1) for linha in geometria.split())
        # The screen is 1280 × 800: the whole window on it, about its middle.
        verificar(g["WIDTH"] == "1100" and g["HEIGHT"] == "680", f"tamanho: {g}")
        verificar(0 <= int(g["X"]) <= 180 and 0 <= int(g["Y"]) <= 120, f"posição: {g}")
        texto = app.esperar_texto("Selecione o que quiser em qualquer programa")
        verificar("Pão de ló" not in texto and app.correr_script(
            'return document.querySelector("table") === null;'), f"a amostra ficou: {texto[:300]!r}")
        verificar(len(app.de_tipo("carregada")) == 1, "a página foi recarregada")
    finally:
        app.parar()


def caso_ler_ficheiro():
    """ler_ficheiro of a 20 MB file reaches the page byte for byte; a missing file rejects."""
    ficheiro = RAIZ / "grande.bin"
    dados = os.urandom(20 * 1024 * 1024)
    ficheiro.write_bytes(dados)
    esperado = hashlib.sha256(dados).hexdigest()
    app = Aplicacao("--fundo")
    try:
        app.esperar_carga()
        resultado = app.correr_script(f"""
            const inicio = performance.now();
            const b = await window.__RAVOQT__.invocar("ler_ficheiro", {{caminho: {json.dumps(str(ficheiro))}}});
            const ms = performance.now() - inicio;
            const d = new Uint8Array(await crypto.subtle.digest("SHA-256", b));
            return [b instanceof ArrayBuffer, b.byteLength, Array.from(d, (x) => x.toString(16).padStart(2, "0")).join(""), ms];
        """)
        verificar(resultado[0] is True, "a resposta não é um ArrayBuffer")
        verificar(resultado[1] == len(dados), f"{resultado[1]} bytes em vez de {len(dados)}")
        verificar(resultado[2] == esperado, "os bytes chegaram alterados")
        print(f"20 MB em {resultado[3]:.0f} ms")
        falta = str(RAIZ / "não existe.csv")
        erro = app.correr_script(f"""
            try {{ await window.__RAVOQT__.invocar("ler_ficheiro", {{caminho: {json.dumps(falta)}}}); return null; }}
            catch (e) {{ return e; }}
        """)
        verificar(isinstance(erro, str) and erro.startswith(falta + ": ") and "(os error 2)" in erro,
                  f"rejeição {erro!r}")
    finally:
        app.parar()


def caso_ficheiros_hostis():
    """What a path may name besides a data file: a 200 MB CSV, a FIFO, /dev/zero, an unreadable
    file, a folder of 100 000 entries, a link that leads back into its folder. Each ends in a
    clear outcome, and meanwhile the window and later starts keep being answered."""
    pasta = RAIZ / "hostis"
    pasta.mkdir()
    grande = pasta / "grande.csv"
    with open(grande, "wb") as f:  # sparse: 200 MB on paper, nothing on disk
        f.truncate(200_000_000)
    fila = pasta / "fila.csv"
    os.mkfifo(fila)
    zero = pasta / "zero.csv"
    zero.symlink_to("/dev/zero")
    bloqueado = pasta / "bloqueado.csv"
    if os.geteuid() == 0:
        # root reads past any mode: a regular file whose read fails instead.
        bloqueado.symlink_to("/proc/self/mem")
        bloqueio = "(os error 5)"
    else:
        bloqueado.write_text("a,b\n", encoding="utf-8")
        bloqueado.chmod(0)
        bloqueio = "(os error 13)"
    cheia = RAIZ / "cem mil"
    cheia.mkdir()
    subprocess.run("seq -f 'f%06g.txt' 0 99999 | xargs touch", shell=True, cwd=cheia, check=True,
                   timeout=120)
    ciclo = RAIZ / "ciclo"
    ciclo.mkdir()
    (ciclo / "a.txt").write_text("a", encoding="utf-8")
    (ciclo / "volta").symlink_to(".")

    comum = "não é um ficheiro comum"
    casos = [
        (grande, "ficheiro grande demais para abrir (191 MB; o máximo é 64 MB)"),
        (fila, comum),
        (zero, comum),
        (bloqueado, bloqueio),
    ]
    app = Aplicacao("--fundo")
    try:
        app.esperar_carga()
        for caminho, motivo in casos:
            codigo, _, erros = app.segundo_arranque(str(caminho))
            verificar(codigo == 0, f"o segundo arranque saiu com {codigo}: {erros}")
            esperar(lambda: app.eventos() and app.eventos()[-1][1].get("caminho") == str(caminho),
                    descricao=f"a entrada de {caminho.name}")
            app.esperar_texto(str(caminho), motivo)
            leituras = [c for _, _, c in app.de_tipo("resposta") if c[0] == "ler_ficheiro"]
            verificar(leituras[-1][1] == "400" and leituras[-1][2].startswith(f"{caminho}: ")
                      and motivo in leituras[-1][2], f"ler_ficheiro de {caminho.name}: {leituras[-1]}")
            # The loop was never held: the page still gets answers from the host.
            verificar(app.correr_script('return await window.__RAVOQT__.invocar("atalho_ativo");'),
                      "o canal deixou de responder")

        # Nothing is left open on the FIFO: a writer now finds no reader (ENXIO), instead of
        # waking a host that waited on it.
        try:
            escrita = os.open(fila, os.O_WRONLY | os.O_NONBLOCK)
            os.close(escrita)
            raise Falhou("a FIFO ficou aberta para leitura")
        except OSError as erro:
            verificar(erro.errno == 6, f"FIFO: {erro}")

        # A folder of 100 000 entries: cut at 20 000, by the path batch and by the command.
        codigo, _, erros = app.segundo_arranque(str(cheia))
        verificar(codigo == 0, f"o segundo arranque saiu com {codigo}: {erros}")
        _, entrada = esperar(lambda: app.eventos() and app.eventos()[-1][1].get("pastas") == [str(cheia)]
                             and app.eventos()[-1], descricao="a listagem de cem mil")
        verificar(len(entrada["itens"]) == 20000 and entrada["cortado"] is True,
                  f"{len(entrada['itens'])} itens, cortado {entrada['cortado']}")
        app.esperar_texto("f0")
        r = app.correr_script(f"""
            const c = await window.__RAVOQT__.invocar("listar", {{caminhos: [{json.dumps(str(ciclo))}], subpastas: true}});
            return [c.itens.map((i) => i.caminho).sort(), c.cortado];
        """)
        # The link back into its own folder is an item, not a walk that repeats the folder.
        verificar(r == [[str(ciclo / "a.txt"), str(ciclo / "volta")], False], f"listar o ciclo: {r}")
        verificar(app.processo.poll() is None, "o processo terminou")
    finally:
        app.parar()


def caso_sair():
    """--sair ends the running instance with exit code 0 (the way out without a tray); with no
    instance running it starts nothing and says so."""
    app = Aplicacao("--fundo")
    try:
        app.esperar_carga()
        codigo, _, erros = app.segundo_arranque("--sair", "/tmp")
        verificar(codigo == 0, f"o segundo arranque saiu com {codigo}: {erros}")
        try:
            fim = app.processo.wait(LIMITE)
        except subprocess.TimeoutExpired:
            raise Falhou("a instância não terminou") from None
        verificar(fim == 0, f"a instância saiu com {fim}")
        verificar(not app.eventos(), f"a pasta foi aberta: {app.eventos()}")
    finally:
        app.parar()
    # Nothing runs now: --sair alone neither starts the program nor waits.
    for idioma, frase in (("pt_PT.UTF-8", "não está a correr"), ("en_US.UTF-8", "not running")):
        r = subprocess.run([EXECUTAVEL, "--sair"], env=dict(app.env, LANG=idioma), cwd=RAIZ,
                           capture_output=True, timeout=30)
        verificar(r.returncode == 0 and frase in r.stderr.decode(), f"--sair sozinho: {r}")
    time.sleep(0.5)
    verificar(not janelas_visiveis(), "--sair sozinho abriu a janela")
    # The instance's lock is free: a new start becomes the instance.
    outra = Aplicacao("--fundo", nome="outra")
    try:
        outra.esperar_carga()
    finally:
        outra.parar()


def ler_clipboard(alvo):
    """One target of the X CLIPBOARD, as raw bytes (None when it is not offered)."""
    r = subprocess.run(["xclip", "-selection", "clipboard", "-t", alvo, "-o"],
                       capture_output=True, timeout=10)
    return r.stdout if r.returncode == 0 else None


# What the text/html flavour carries in front of the page's HTML: the X target names no character
# set, and a program that reads HTML without one takes it as Latin-1.
MARCA_UTF8 = b'<meta charset="utf-8">'


def colar_no_gnumeric(html):
    """The cells a real consumer reads from a pasted text/html flavour: Gnumeric's HTML importer
    (the one its paste uses), through ssconvert, as CSV text."""
    pasta = RAIZ / "gnumeric"
    pasta.mkdir(exist_ok=True)
    (pasta / "colado.html").write_bytes(html)
    r = subprocess.run(["ssconvert", "-T", "Gnumeric_stf:stf_csv", str(pasta / "colado.html"),
                        str(pasta / "colado.csv")], capture_output=True, timeout=60,
                       env=dict(os.environ, HOME=str(pasta)))
    verificar(r.returncode == 0, f"ssconvert: {r.stderr[-300:]!r}")
    return (pasta / "colado.csv").read_text(encoding="utf-8")


# The copy command's binary body (tag, lengths, UTF-8 text and HTML), as the page builds it; the
# script takes [text, html or null].
ESCREVER_COPIA = """
const [texto, html] = %s;
const utf8 = new TextEncoder();
const t = utf8.encode(texto);
const h = html === null ? new Uint8Array(0) : utf8.encode(html);
const corpo = new Uint8Array(12 + t.length + h.length);
corpo.set([0x52, 0x51, 0x43, 0x31]);
const v = new DataView(corpo.buffer);
v.setUint32(4, t.length, true);
v.setUint32(8, html === null ? 0xffffffff : h.length, true);
corpo.set(t, 12);
corpo.set(h, 12 + t.length);
return await window.__RAVOQT__.invocar("shell/area_transferencia/escrever", corpo);"""


def caso_copia_nativa():
    """shell/area_transferencia/escrever puts the page's text and HTML on the X CLIPBOARD byte for
    byte (no engine re-serialising the table; the HTML after a UTF-8 charset declaration, which
    a real consumer needs to read its accents), keeps them there after the window hides, and
    offers no HTML when there is none."""
    app = Aplicacao()
    try:
        app.esperar_carga()
        texto = "nome\tcidade\tidade\nAna\tÉvora\t30\nPão de ló\t\t"
        html = ("<table><tr><th>nome</th><th>cidade</th><th>idade</th></tr>"
                "<tr><td>Ana</td><td>Évora</td><td>30</td></tr>"
                "<tr><td>Pão de ló</td><td></td><td></td></tr></table>")
        escrever = ESCREVER_COPIA
        verificar(app.correr_script(escrever % json.dumps([texto, html])) is None,
                  "a escrita não respondeu null")
        alvos = (ler_clipboard("TARGETS") or b"").decode().split()
        for alvo in ("text/html", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"):
            verificar(alvo in alvos, f"alvo {alvo} em falta: {alvos}")
        verificar(ler_clipboard("text/html") == MARCA_UTF8 + html.encode(),
                  f"html: {ler_clipboard('text/html')!r}")
        celulas = colar_no_gnumeric(ler_clipboard("text/html"))
        verificar("Évora" in celulas and "Pão de ló" in celulas, f"colado no Gnumeric: {celulas!r}")
        for alvo in ("UTF8_STRING", "text/plain;charset=utf-8"):
            verificar(ler_clipboard(alvo) == texto.encode(), f"{alvo}: {ler_clipboard(alvo)!r}")
        copias = app.de_tipo("copia")
        verificar(copias and copias[-1][2] == [texto, html], f"sonda: {copias[-1:]}")

        # Hidden, the window still owns what it copied.
        app.correr_script('await window.__RAVOQT__.invocar("esconder");')
        esperar(lambda: not janelas_visiveis(), descricao="a janela esconder-se")
        verificar(ler_clipboard("text/html") == MARCA_UTF8 + html.encode(),
                  "a cópia perdeu-se ao esconder")

        # Text only: no HTML target at all; wrong arguments are the shell's error.
        verificar(app.correr_script(escrever % json.dumps(["só texto", None])) is None,
                  "a escrita sem html não respondeu null")
        alvos = (ler_clipboard("TARGETS") or b"").decode().split()
        verificar("text/html" not in alvos and ler_clipboard("UTF8_STRING") == "só texto".encode(),
                  f"só texto: {alvos}")
        erro = app.correr_script("""
            try { await window.__RAVOQT__.invocar("shell/area_transferencia/escrever", {html: "<p>"}); return null; }
            catch (e) { return e; }""")
        verificar(isinstance(erro, str) and erro.startswith("invalid args"), f"argumentos errados: {erro!r}")
        verificar(ler_clipboard("UTF8_STRING") == "só texto".encode(), "um pedido errado mudou a cópia")
    finally:
        app.parar()


def ler_xlsx(caminho):
    """The first sheet's rows, as openpyxl (Debian's python3) reads them."""
    r = subprocess.run(
        ["/usr/bin/python3", "-c",
         "import json, sys, openpyxl\n"
         "folha = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
         "print(json.dumps([[c for c in l] for l in folha.iter_rows(values_only=True)]))",
         str(caminho)], capture_output=True, text=True, timeout=60)
    verificar(r.returncode == 0, f"openpyxl: {r.stderr[-500:]}")
    return json.loads(r.stdout)


def caso_exportar():
    """The export button writes the workbook into the user's download folder (made when missing),
    never over a file already there, and says where it went only once the file is whole."""
    casa = Path(os.environ["HOME"])
    (casa / ".config").mkdir(parents=True, exist_ok=True)
    (casa / ".config/user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Transferências"\n',
                                                 encoding="utf-8")
    destino = casa / "Transferências"
    csv = RAIZ / "vendas.csv"
    csv.write_text("produto;preço\nPortátil;1 200 €\nRato;15 €\n", encoding="utf-8")
    app = Aplicacao(str(csv))
    try:
        app.esperar_carga()
        app.esperar_texto("Portátil")
        caminhos = []
        for vez in range(2):
            pedidos = len([c for _, _, c in app.de_tipo("resposta") if c[0] == "shell/transferencias/guardar"])
            app.correr_script("""
                [...document.querySelectorAll("button")]
                    .find((b) => b.textContent.startsWith("Exportar")).click();""")
            esperar(lambda: len([c for _, _, c in app.de_tipo("resposta")
                                 if c[0] == "shell/transferencias/guardar"]) > pedidos,
                    descricao="a resposta da exportação")
            texto = app.esperar_texto("Exportado: 3 linhas.", str(destino))
            caminho = Path(next(l for l in texto.splitlines() if l.startswith(str(destino))))
            verificar(caminho.exists(), f"{caminho} não existe; na pasta: {list(destino.iterdir())}")
            caminhos.append(caminho)
        verificar(caminhos[0].name.endswith(".xlsx") and caminhos[1] != caminhos[0]
                  and caminhos[1].name == caminhos[0].name[:-5] + " (1).xlsx", f"nomes: {caminhos}")
        verificar(sorted(destino.iterdir()) == sorted(caminhos), f"na pasta: {list(destino.iterdir())}")
        for caminho in caminhos:
            linhas = ler_xlsx(caminho)
            verificar(linhas == [["Coluna 1", "Coluna 2"], ["produto", "preço"],
                                 ["Portátil", "1 200 €"], ["Rato", "15 €"]],
                      f"{caminho.name}: {linhas}")
    finally:
        app.parar()


def gestor_de_clipboard():
    """A clipboard manager (gestor_clipboard.py) once it holds the manager's selection."""
    gestor = subprocess.Popen(["/usr/bin/python3", str(Path(__file__).parent / "gestor_clipboard.py")],
                              stdout=subprocess.PIPE, text=True)
    verificar(gestor.stdout.readline().strip() == "pronto", "o gestor de clipboard não arrancou")
    return gestor


def caso_copia_ao_sair():
    """A copy outlives the program: at exit, a running clipboard manager takes every flavour."""
    gestor = gestor_de_clipboard()
    app = Aplicacao("--fundo")
    try:
        app.esperar_carga()
        texto, html = "preço\tcidade\n1 €\tÉvora", "<table><tr><td>1 €</td><td>Évora</td></tr></table>"
        verificar(app.correr_script(ESCREVER_COPIA % json.dumps([texto, html])) is None,
                  "a escrita não respondeu null")
        codigo, _, erros = app.segundo_arranque("--sair")
        verificar(codigo == 0, f"--sair saiu com {codigo}: {erros}")
        verificar(app.processo.wait(20) == 0, "o programa não terminou com 0")
        esperar(lambda: ler_clipboard("text/html") == MARCA_UTF8 + html.encode(),
                limite=10, descricao=f"o html no gestor: {ler_clipboard('TARGETS')!r}")
        verificar(ler_clipboard("UTF8_STRING") == texto.encode(), f"texto: {ler_clipboard('UTF8_STRING')!r}")
    finally:
        app.parar()
        gestor.terminate()
        gestor.wait(10)


class Contador(http.server.BaseHTTPRequestHandler):
    pedidos = 0

    def do_GET(self):
        Contador.pedidos += 1
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(b"fora")

    do_POST = do_GET

    def log_message(self, *_):
        pass


def caso_politica():
    """The page cannot reach outside addresses; the channel refuses what is not open to it."""
    servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Contador)
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    fora = f"http://127.0.0.1:{servidor.server_address[1]}/"
    app = Aplicacao("--fundo")
    try:
        app.esperar_carga()
        # The control: the server answers when asked from here.
        with subprocess.Popen(["python3", "-c", f"import urllib.request;urllib.request.urlopen({fora!r})"]) as p:
            p.wait(30)
        verificar(Contador.pedidos == 1, "o servidor de controlo não respondeu")
        Contador.pedidos = 0

        resultado = app.correr_script(f"""
            const tentativas = {{}};
            const violacoes = [];
            document.addEventListener("securitypolicyviolation", (e) => {{
              violacoes.push([e.effectiveDirective, e.originalPolicy]);
            }});
            try {{ await fetch({json.dumps(fora + "fetch")}); tentativas.fetch = "aberto"; }}
            catch (e) {{ tentativas.fetch = "bloqueado"; }}
            tentativas.img = await new Promise((ok) => {{
              const i = new Image();
              i.onload = () => ok("aberto");
              i.onerror = () => ok("bloqueado");
              i.src = {json.dumps(fora + "img")};
            }});
            tentativas.xhr = await new Promise((ok) => {{
              const x = new XMLHttpRequest();
              x.onload = () => ok("aberto");
              x.onerror = () => ok("bloqueado");
              try {{ x.open("GET", {json.dumps(fora + "xhr")}); x.send(); }} catch (e) {{ ok("bloqueado"); }}
            }});
            await new Promise((ok) => setTimeout(ok, 100));
            return [tentativas, violacoes];
        """)
        tentativas, violacoes = resultado
        verificar(tentativas == {"fetch": "bloqueado", "img": "bloqueado", "xhr": "bloqueado"},
                  f"tentativas {tentativas}")
        # Blocked by the policy sent with the entry document, not by chance.
        politica = ("default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
                    "connect-src ipc: http://ipc.localhost")
        verificar(sorted(d for d, _ in violacoes) == ["connect-src", "connect-src", "img-src"],
                  f"violações {violacoes}")
        verificar(all(p == politica for _, p in violacoes), f"política {violacoes}")
        time.sleep(0.5)
        verificar(Contador.pedidos == 0, f"o servidor de fora recebeu {Contador.pedidos} pedidos")

        # The channel: what is not open to the page is refused before any handler runs.
        recusas = app.correr_script("""
            const r = {};
            for (const nome of ["shell/processo/sair", "shell/janela/mostrar", "apagar_tudo",
                                "plugin:shell|execute"]) {
              const resposta = await fetch("ipc://localhost/" + nome, {method: "POST", body: "{}"});
              r[nome] = [resposta.status, await resposta.text()];
            }
            try { await window.__RAVOQT__.invocar("listar", {caminhos: 5, subpastas: false}); r.listar = "aceite"; }
            catch (e) { r.listar = e; }
            r.entrada = await window.__RAVOQT__.invocar("entrada_inicial");
            return r;
        """)
        for nome in ("shell/processo/sair", "shell/janela/mostrar", "apagar_tudo", "plugin:shell|execute"):
            estado, texto = recusas[nome]
            verificar(estado == 403 and nome in texto, f"{nome}: {recusas[nome]}")
        verificar(isinstance(recusas["listar"], str) and "caminhos" in recusas["listar"],
                  f"argumentos errados: {recusas['listar']!r}")
        verificar(recusas["entrada"] is None, "o canal deixou de responder")
        verificar(app.processo.poll() is None, "o processo terminou")
        verificar(not janelas_visiveis(), "a janela apareceu")
    finally:
        app.parar()
        servidor.shutdown()


CASOS = {nome[5:]: f for nome, f in globals().items() if nome.startswith("caso_")}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASOS:
        print(f"uso: janela.py {{{'|'.join(CASOS)}}}", file=sys.stderr)
        sys.exit(2)
    try:
        CASOS[sys.argv[1]]()
    except Falhou as falha:
        print(f"FALHOU: {falha}", file=sys.stderr)
        for log in sorted(RAIZ.glob("*.log")) + sorted(RAIZ.glob("sonda-*.txt")):
            print(f"--- {log.name}", file=sys.stderr)
            print(log.read_text(errors="replace")[-3000:], file=sys.stderr)
        sys.exit(1)
    print("ok")
