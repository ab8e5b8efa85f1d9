// The grid view: a header, a toolbar of copy options, the table, and a status line. A click
// on a cell copies it; drags, Ctrl and Shift build a selection that the buttons and Ctrl+C
// copy; the export button saves the selection (or everything) as a workbook.

import {
  useCallback,
  useEffect,
  useEffectEvent,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import {
  contarCelulas,
  criarIntervalo,
  escreverXlsx,
  extrairBloco,
  formatarCopia,
  intervaloTudo,
  linhasExportacao,
  nomeExportacao,
  tipoXlsx,
  type Grelha,
  type Intervalo,
  type Opcoes,
} from "../core";
import { escreverClipboard } from "./clipboard";
import { descarregar } from "./descarregar";
import type { Faixa } from "./janela";
import { Marca } from "./Marca";
import { guardarOpcoes, lerOpcoes } from "./opcoes";
import { TabelaGrelha, type Premir } from "./TabelaGrelha";
import { escolherTextos, type ChaveCaixa, type ChaveForma, type ChaveSeparador } from "./textos";

/** What the status line shows. */
export interface Mensagem {
  ok: boolean;
  texto: string;
  previa?: string;
}

interface Arrasto {
  r: number;
  c: number;
  base: Intervalo[];
  mexeu: boolean;
}

export interface PropsVistaGrelha {
  grelha: Grelha;
  aoFechar: () => void;
  idioma?: string;
  modo?: "modal" | "janela";
  extra?: ReactNode;
}

const formas: ChaveForma[] = ["tal", "transposta", "linha", "coluna"];
const separadores: ChaveSeparador[] = ["virgula", "pontoVirgula", "espaco", "tab", "aspas"];
const caixas: { valor: ChaveCaixa; face: string }[] = [
  { valor: "original", face: "Aa" },
  { valor: "maiusculas", face: "AA" },
  { valor: "minusculas", face: "aa" },
];

/** How long a copy's message stays. */
const duracaoMensagem = 4000;

/** The first four lines of a copied text, then at most 300 UTF-16 code units of them. */
export function previaDe(texto: string): string {
  return texto.split("\n").slice(0, 4).join("\n").slice(0, 300);
}

/** Rows (or columns) wholly covered by one single range of the selection. */
export function faixasCheias(
  selecao: readonly Intervalo[],
  nLinhas: number,
  nColunas: number,
): { linhas: Faixa[]; colunas: Faixa[] } {
  const linhas: Faixa[] = [];
  const colunas: Faixa[] = [];
  for (const i of selecao) {
    if (i.c0 === 0 && i.c1 === nColunas - 1) linhas.push({ inicio: i.r0, fim: i.r1 + 1 });
    if (i.r0 === 0 && i.r1 === nLinhas - 1) colunas.push({ inicio: i.c0, fim: i.c1 + 1 });
  }
  return { linhas, colunas };
}

function emCampo(alvo: EventTarget | null): boolean {
  return alvo instanceof Element && alvo.closest("input, select, textarea") !== null;
}

// The letter of a Ctrl/Meta shortcut, in lower case. Layouts without Latin letters (Cyrillic,
// Greek…) report the key's own character; there the physical key decides, as it does for the
// browser's own Ctrl+C.
function letraDoAtalho(e: KeyboardEvent): string {
  if (/^[a-z]$/i.test(e.key)) return e.key.toLowerCase();
  const fisica = /^Key([A-Z])$/.exec(e.code ?? "");
  return e.key.length === 1 && fisica ? fisica[1].toLowerCase() : "";
}

function haTextoSelecionado(): boolean {
  const s = typeof window.getSelection === "function" ? window.getSelection() : null;
  return !!s && !s.isCollapsed && s.toString() !== "";
}

export function VistaGrelha({ grelha, aoFechar, idioma, modo = "modal", extra }: PropsVistaGrelha) {
  const t = useMemo(() => escolherTextos(idioma), [idioma]);
  const [selecao, setSelecao] = useState<Intervalo[]>([]);
  const [opcoes, setOpcoes] = useState<Opcoes>(() => lerOpcoes());
  const [mensagem, setMensagem] = useState<Mensagem | null>(null);
  const arrasto = useRef<Arrasto | null>(null);
  const relogio = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const vivo = useRef(false);
  // Copies and exports in the order they were made: a copy reports only once its clipboard
  // write settles, and must not cover a message made after it.
  const ultimaAcao = useRef(0);
  const ultimaCopia = useRef(0);
  const premidoNoFundo = useRef(false);

  useEffect(() => {
    vivo.current = true;
    return () => {
      vivo.current = false;
      clearTimeout(relogio.current);
    };
  }, []);

  const nLinhas = grelha.linhas.length;
  const nColunas = grelha.colunas.length;
  const contagem = contarCelulas(selecao);
  const temSelecao = selecao.length > 0 && contagem > 0;
  const cheias = useMemo(
    () => faixasCheias(selecao, nLinhas, nColunas),
    [selecao, nLinhas, nColunas],
  );

  const copiar = (lista: Intervalo[]) => {
    if (lista.length === 0 || grelha.linhas.length === 0) return;
    setSelecao(lista);
    const copia = formatarCopia(extrairBloco(grelha, lista), opcoes);
    const forma = opcoes.forma;
    const acao = ++ultimaAcao.current;
    ultimaCopia.current = acao;
    void escreverClipboard(copia.texto, copia.html).then((ok) => {
      // A later copy reports for itself; an export made since keeps its message, but this
      // copy's clear timer still runs, as it would have had the write been instant.
      if (!vivo.current || ultimaCopia.current !== acao) return;
      const unico = copia.resumo.unico;
      let texto: string;
      let previa: string | undefined;
      if (!ok) texto = t.falhou;
      else if (unico === undefined) {
        texto = t.copiadoBloco(copia.resumo.linhas, copia.resumo.colunas, forma);
        previa = previaDe(copia.texto);
      } else texto = t.copiadoValor(unico === "" ? t.vazio : unico);
      if (ultimaAcao.current === acao) {
        setMensagem(previa === undefined ? { ok, texto } : { ok, texto, previa });
      }
      clearTimeout(relogio.current);
      relogio.current = setTimeout(() => {
        if (vivo.current) setMensagem(null);
      }, duracaoMensagem);
    });
  };

  const exportar = (lista: Intervalo[]) => {
    const linhas = linhasExportacao(extrairBloco(grelha, lista), opcoes.caixa);
    const bytes = escreverXlsx(linhas, grelha.nome !== undefined ? grelha.nome : "ravoQT");
    descarregar(bytes, nomeExportacao(grelha.nome, new Date()), tipoXlsx);
    // No clear timer: the message stays until something replaces it.
    ultimaAcao.current++;
    setMensagem({ ok: true, texto: t.exportado(linhas.length - 1) });
  };

  const mudarOpcoes = (mudanca: Partial<Opcoes>) => {
    const novas = { ...opcoes, ...mudanca };
    guardarOpcoes(novas);
    setOpcoes(novas);
  };

  // Pointer gestures: the state of a drag lives in a ref, since it changes between renders.
  const aoPremir = (i: number, j: number, e: Premir) => {
    if (e.pointerType !== "mouse" || e.button !== 0) return;
    if (e.shiftKey && selecao.length > 0) {
      const ultimo = selecao[selecao.length - 1];
      setSelecao([...selecao.slice(0, -1), criarIntervalo(ultimo.r0, ultimo.c0, i, j)]);
      return;
    }
    const base = e.ctrlKey || e.metaKey ? selecao : [];
    arrasto.current = { r: i, c: j, base, mexeu: false };
    setSelecao([...base, criarIntervalo(i, j)]);
  };

  const aoEntrar = useCallback((i: number, j: number) => {
    const a = arrasto.current;
    if (!a) return;
    if (i !== a.r || j !== a.c) a.mexeu = true;
    const novo = criarIntervalo(a.r, a.c, i, j);
    setSelecao((s) => {
      const u = s[s.length - 1];
      if (
        s.length === a.base.length + 1 &&
        u &&
        u.r0 === novo.r0 &&
        u.r1 === novo.r1 &&
        u.c0 === novo.c0 &&
        u.c1 === novo.c1
      ) {
        return s;
      }
      return [...a.base, novo];
    });
  }, []);

  const arrastando = useCallback(() => arrasto.current !== null, []);

  const largar = useEffectEvent(() => {
    const a = arrasto.current;
    arrasto.current = null;
    if (a && !a.mexeu && a.base.length === 0) copiar([criarIntervalo(a.r, a.c)]);
  });

  const tecla = useEffectEvent((e: KeyboardEvent) => {
    if (e.key === "Escape") {
      if (selecao.length > 0) setSelecao([]);
      else aoFechar();
      return;
    }
    if (!(e.ctrlKey || e.metaKey) || emCampo(e.target)) return;
    const letra = letraDoAtalho(e);
    if (letra === "c") {
      if (selecao.length === 0 || haTextoSelecionado()) return;
      e.preventDefault();
      copiar(selecao);
    } else if (letra === "a") {
      e.preventDefault();
      setSelecao([intervaloTudo(grelha)]);
    }
  });

  useEffect(() => {
    const aoLargar = () => largar();
    const aoCancelar = () => {
      arrasto.current = null;
    };
    const aoTeclar = (e: KeyboardEvent) => tecla(e);
    document.addEventListener("pointerup", aoLargar);
    document.addEventListener("pointercancel", aoCancelar);
    document.addEventListener("keydown", aoTeclar);
    return () => {
      document.removeEventListener("pointerup", aoLargar);
      document.removeEventListener("pointercancel", aoCancelar);
      document.removeEventListener("keydown", aoTeclar);
    };
  }, []);

  const modal = modo !== "janela";
  const nome = typeof grelha.nome === "string" && grelha.nome !== "" ? `${grelha.nome} · ` : "";

  const vista = (
    <section
      className={modal ? "grelha grelha-modal" : "grelha grelha-janela"}
      role="dialog"
      aria-label={t.titulo}
      aria-modal={modal ? true : undefined}
    >
      <header className="grelha-cabecalho">
        <h2 className="grelha-marca">
          <Marca />
        </h2>
        <span className="grelha-info">
          {nome}
          {t.dimensao(nLinhas, nColunas)}
        </span>
        <button
          type="button"
          className="grelha-fechar"
          aria-label={t.fechar}
          title={t.fechar}
          onClick={aoFechar}
        >
          ✕
        </button>
      </header>
      <div className="grelha-ferramentas">
        <button
          type="button"
          className="acao"
          disabled={!temSelecao}
          onClick={() => copiar(selecao)}
        >
          {temSelecao ? `${t.copiarSelecao} (${contagem})` : t.copiarSelecao}
        </button>
        <button
          type="button"
          className="acao"
          disabled={nLinhas === 0}
          onClick={() => copiar([intervaloTudo(grelha)])}
        >
          {t.copiarTudo}
        </button>
        <button
          type="button"
          className="acao"
          disabled={nLinhas === 0}
          onClick={() => exportar(temSelecao ? selecao : [intervaloTudo(grelha)])}
        >
          {temSelecao ? t.exportarSelecao : t.exportarTudo}
        </button>
        <span className="divisor" aria-hidden="true" />
        <select
          className="lista"
          aria-label={t.formaAria}
          value={opcoes.forma}
          onChange={(e) => mudarOpcoes({ forma: e.target.value as Opcoes["forma"] })}
        >
          {formas.map((f) => (
            <option key={f} value={f}>
              {t.forma[f]}
            </option>
          ))}
        </select>
        {opcoes.forma === "linha" ? (
          <select
            className="lista"
            aria-label={t.separadorAria}
            value={opcoes.separador}
            onChange={(e) => mudarOpcoes({ separador: e.target.value as Opcoes["separador"] })}
          >
            {separadores.map((s) => (
              <option key={s} value={s}>
                {t.separador[s]}
              </option>
            ))}
          </select>
        ) : null}
        <div className="caixa" role="group" aria-label={t.caixaAria}>
          {caixas.map(({ valor, face }) => (
            <button
              key={valor}
              type="button"
              title={t.caixa[valor]}
              aria-label={t.caixa[valor]}
              aria-pressed={opcoes.caixa === valor}
              onClick={() => mudarOpcoes({ caixa: valor })}
            >
              {face}
            </button>
          ))}
        </div>
        {opcoes.forma === "tal" || opcoes.forma === "transposta" ? (
          <button
            type="button"
            className="pilula"
            aria-pressed={opcoes.titulos === true}
            onClick={() => mudarOpcoes({ titulos: !opcoes.titulos })}
          >
            {t.comTitulos}
          </button>
        ) : null}
        {extra}
      </div>
      <TabelaGrelha
        grelha={grelha}
        textos={t}
        selecao={selecao}
        linhasCheias={cheias.linhas}
        colunasCheias={cheias.colunas}
        aoCopiar={copiar}
        aoPremir={aoPremir}
        aoEntrar={aoEntrar}
        aoTocar={(i, j) => copiar([criarIntervalo(i, j)])}
        arrastando={arrastando}
      />
      <div className="grelha-estado" role="status" aria-live="polite">
        {mensagem ? (
          <div className="estado-mensagem">
            <p className={mensagem.ok ? "estado-ok" : "estado-falha"}>
              {mensagem.ok ? `✓ ${mensagem.texto}` : mensagem.texto}
            </p>
            {mensagem.previa !== undefined ? (
              <pre className="estado-previa">{mensagem.previa}</pre>
            ) : null}
          </div>
        ) : (
          <p className="estado-dica">{t.dica}</p>
        )}
      </div>
    </section>
  );

  if (!modal) return vista;
  return (
    <div
      className="grelha-camada"
      // Only a press that began on the backdrop closes: a drag from the card that ends out
      // there makes the browser click the backdrop too.
      onPointerDown={(e) => {
        premidoNoFundo.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        if (e.target === e.currentTarget && premidoNoFundo.current) aoFechar();
      }}
    >
      {vista}
    </div>
  );
}
