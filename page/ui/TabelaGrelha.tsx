// The grid's table, drawn as a window over the rows (and, for very wide grids, the columns)
// in view. The header row, the row numbers and the corner stay put while the rest scrolls;
// spacer rows and columns keep the scroll range as long as the whole grid. The table is a grid
// widget: it takes the focus as a whole and points assistive technology at the cell under the
// keyboard's cursor, which the view moves.

import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import {
  celulaSelecionada,
  intervaloColuna,
  intervaloLinha,
  intervaloTudo,
  type Grelha,
  type Intervalo,
} from "../core";
import { contem, faixaColunas, faixaLinhas, mesmaFaixa, posicoes, type Faixa } from "./faixas";
import { medirGrelha } from "./medidas";
import type { Celula } from "./selecao";
import type { Textos } from "./textos";

/** Grids with at most this many rows draw every row; longer ones only the rows in view. */
const linhasSemJanela = 200;
/** Rows drawn beyond the view on either side. */
const margemLinhas = 12;
/** Columns drawn beyond the view on either side, once the grid is wide enough to window. */
const margemColunas = 3;
/** Grids with more columns than this draw only the columns in view. */
const colunasSemJanela = 40;
/** Distance from an edge, in pixels, at which a drag starts scrolling. */
const margemAutoScroll = 28;

/** Whether an index falls inside one of the spans. */
export function emFaixas(faixas: readonly Faixa[], i: number): boolean {
  for (const f of faixas) if (i >= f.inicio && i < f.fim) return true;
  return false;
}

/** A press on a data cell, as the view needs it. */
export interface Premir {
  button: number;
  pointerType: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** A key pressed on the table, as the view needs it. */
export interface TeclaCursor {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  preventDefault(): void;
}

export interface PropsTabelaGrelha {
  grelha: Grelha;
  textos: Textos;
  selecao: readonly Intervalo[];
  cursor: Celula | null;
  linhasCheias: readonly Faixa[];
  colunasCheias: readonly Faixa[];
  aoCopiar: (lista: Intervalo[]) => void;
  aoPremir: (linha: number, coluna: number, e: Premir) => void;
  aoEntrar: (linha: number, coluna: number) => void;
  aoTocar: (linha: number, coluna: number) => void;
  arrastando: () => boolean;
  aoFocar: () => void;
  /** A key on the table; answers where the cursor went when the key moved or used it. */
  aoTeclaCursor: (e: TeclaCursor, pagina: number) => Celula | null;
}

interface Janela {
  linhas: Faixa;
  colunas: Faixa;
}

function celulaDoAlvo(alvo: EventTarget | null): [number, number] | null {
  if (!(alvo instanceof Element)) return null;
  const td = alvo.closest("td[data-c]");
  if (!td) return null;
  const r = Number(td.parentElement?.getAttribute("data-r"));
  const c = Number(td.getAttribute("data-c"));
  return Number.isInteger(r) && Number.isInteger(c) ? [r, c] : null;
}

export function TabelaGrelha(props: PropsTabelaGrelha) {
  const { grelha, textos, selecao, cursor, linhasCheias, colunasCheias } = props;
  const area = useRef<HTMLDivElement>(null);
  const tabela = useRef<HTMLTableElement>(null);
  const idBase = useId();
  const idCelula = (i: number, j: number) => `${idBase}c${i}-${j}`;
  const cabecalho = useRef<HTMLTableSectionElement>(null);
  const corpo = useRef<HTMLTableSectionElement>(null);

  const nLinhas = grelha.linhas.length;
  const nColunas = grelha.colunas.length;
  const medidas = useMemo(() => medirGrelha(grelha), [grelha]);
  const pos = useMemo(() => posicoes(medidas.larguras), [medidas]);
  const comJanelaLinhas = nLinhas > linhasSemJanela;
  const comJanelaColunas = nColunas > colunasSemJanela;
  const [alturaLinha, setAlturaLinha] = useState(medidas.alturaLinha);

  const calcular = useCallback(
    (margemL: number, margemC: number): Janela => {
      const a = area.current;
      const topo = a ? a.scrollTop : 0;
      const altura = a && a.clientHeight > 0 ? a.clientHeight : window.innerHeight;
      const esquerda = a ? a.scrollLeft : 0;
      const largura = a && a.clientWidth > 0 ? a.clientWidth : window.innerWidth;
      return {
        linhas: comJanelaLinhas
          ? faixaLinhas(nLinhas, alturaLinha, topo, altura, margemL)
          : { inicio: 0, fim: nLinhas },
        colunas: comJanelaColunas
          ? faixaColunas(pos, esquerda, largura, margemC)
          : { inicio: 0, fim: nColunas },
      };
    },
    [nLinhas, nColunas, alturaLinha, pos, comJanelaLinhas, comJanelaColunas],
  );

  const [janela, setJanela] = useState<Janela>(() => ({
    linhas: comJanelaLinhas
      ? faixaLinhas(nLinhas, medidas.alturaLinha, 0, window.innerHeight, margemLinhas)
      : { inicio: 0, fim: nLinhas },
    colunas: comJanelaColunas
      ? faixaColunas(pos, 0, window.innerWidth, margemColunas)
      : { inicio: 0, fim: nColunas },
  }));

  // Redraw only when what must be in view is no longer inside what is drawn.
  const acompanhar = useCallback(() => {
    const precisa = calcular(0, 0);
    setJanela((atual) =>
      contem(atual.linhas, precisa.linhas) && contem(atual.colunas, precisa.colunas)
        ? atual
        : calcular(margemLinhas, margemColunas),
    );
  }, [calcular]);

  // A new grid, a new row height or a new size: the drawn window is worked out again.
  useLayoutEffect(() => {
    const a = area.current;
    if (!a) return;
    const novo = calcular(margemLinhas, margemColunas);
    setJanela((atual) =>
      mesmaFaixa(atual.linhas, novo.linhas) && mesmaFaixa(atual.colunas, novo.colunas)
        ? atual
        : novo,
    );
    const observador = new ResizeObserver(() => acompanhar());
    observador.observe(a);
    return () => observador.disconnect();
  }, [calcular, acompanhar]);

  // The real row height decides the spacers; fonts may differ from the estimate.
  useLayoutEffect(() => {
    const linha = corpo.current?.querySelector<HTMLElement>("tr[data-r]");
    if (!linha) return;
    const h = linha.getBoundingClientRect().height;
    if (h > 0 && Math.abs(h - alturaLinha) > 0.01) setAlturaLinha(h);
  }, [alturaLinha, janela]);

  // Dragging near an edge scrolls, and the cell under the pointer keeps extending the range.
  const { aoEntrar, arrastando } = props;
  useEffect(() => {
    let quadro = 0;
    let px = 0;
    let py = 0;
    const passo = () => {
      quadro = 0;
      const a = area.current;
      if (!a || !arrastando()) return;
      const r = a.getBoundingClientRect();
      const topo = r.top + (cabecalho.current?.getBoundingClientRect().height ?? 0);
      const fundo = r.top + a.clientHeight;
      const esquerda = r.left + medidas.larguraNumero;
      const direita = r.left + a.clientWidth;
      const velocidade = (d: number) => Math.min(48, Math.ceil(d / 2));
      let dx = 0;
      let dy = 0;
      if (py < topo + margemAutoScroll) dy = -velocidade(topo + margemAutoScroll - py);
      else if (py > fundo - margemAutoScroll) dy = velocidade(py - (fundo - margemAutoScroll));
      if (px < esquerda + margemAutoScroll) dx = -velocidade(esquerda + margemAutoScroll - px);
      else if (px > direita - margemAutoScroll) dx = velocidade(px - (direita - margemAutoScroll));
      if (dx === 0 && dy === 0) return;
      const antes = [a.scrollLeft, a.scrollTop];
      a.scrollBy(dx, dy);
      const x = Math.min(Math.max(px, esquerda + 1), direita - 1);
      const y = Math.min(Math.max(py, topo + 1), fundo - 1);
      const cel = celulaDoAlvo(document.elementFromPoint(x, y));
      if (cel) aoEntrar(cel[0], cel[1]);
      if (a.scrollLeft !== antes[0] || a.scrollTop !== antes[1]) {
        quadro = requestAnimationFrame(passo);
      }
    };
    const mover = (e: PointerEvent) => {
      if (!arrastando()) return;
      px = e.clientX;
      py = e.clientY;
      if (!quadro) quadro = requestAnimationFrame(passo);
    };
    document.addEventListener("pointermove", mover);
    return () => {
      document.removeEventListener("pointermove", mover);
      if (quadro) cancelAnimationFrame(quadro);
    };
  }, [aoEntrar, arrastando, medidas.larguraNumero]);

  const alturaCabecalho = () => cabecalho.current?.getBoundingClientRect().height ?? 0;

  /** Rows a screen of the table shows, for Page Up and Page Down. */
  const linhasPorEcra = () => {
    const a = area.current;
    if (!a || alturaLinha <= 0) return 1;
    return Math.max(1, Math.floor((a.clientHeight - alturaCabecalho()) / alturaLinha));
  };

  // Scrolls the least that brings the cell wholly into view beside the header row and the row
  // numbers, which stay put; the window of drawn rows follows the scroll.
  const mostrarCelula = (i: number, j: number) => {
    const a = area.current;
    if (!a) return;
    const cima = i * alturaLinha;
    const visivel = a.clientHeight - alturaCabecalho();
    if (cima < a.scrollTop) a.scrollTop = cima;
    else if (cima + alturaLinha > a.scrollTop + visivel) a.scrollTop = cima + alturaLinha - visivel;
    const esquerda = pos[j] ?? 0;
    const direita = pos[j + 1] ?? esquerda;
    const largura = a.clientWidth - medidas.larguraNumero;
    if (esquerda < a.scrollLeft) a.scrollLeft = esquerda;
    else if (direita > a.scrollLeft + largura) a.scrollLeft = direita - largura;
  };

  const { inicio: l0, fim: l1 } = janela.linhas;
  const c0 = Math.min(janela.colunas.inicio, nColunas);
  const c1 = Math.min(janela.colunas.fim, nColunas);
  const colunasVisiveis: number[] = [];
  for (let j = c0; j < c1; j++) colunasVisiveis.push(j);
  const esquerdaOculta = pos[c0] ?? 0;
  const direitaOculta = (pos[nColunas] ?? 0) - (pos[c1] ?? 0);
  const larguraTotal = medidas.larguraNumero + (pos[nColunas] ?? 0);
  const colunasDesenhadas =
    1 + colunasVisiveis.length + (esquerdaOculta > 0 ? 1 : 0) + (direitaOculta > 0 ? 1 : 0);
  const cursorDesenhado =
    cursor !== null &&
    cursor.r >= l0 &&
    cursor.r < Math.min(l1, nLinhas) &&
    cursor.c >= c0 &&
    cursor.c < c1;
  const nomeTabela =
    typeof grelha.nome === "string" && grelha.nome !== "" ? grelha.nome : textos.titulo;

  const linhas = [];
  for (let i = l0; i < Math.min(l1, nLinhas); i++) {
    const linha = grelha.linhas[i] ?? [];
    const cheia = emFaixas(linhasCheias, i);
    linhas.push(
      <tr key={i} data-r={i} aria-rowindex={i + 2}>
        <th scope="row" className={cheia ? "numero cheia" : "numero"} aria-label={String(i + 1)}>
          <button
            type="button"
            title={textos.copiarLinha(i + 1)}
            onClick={() => props.aoCopiar([intervaloLinha(grelha, i)])}
          >
            {i + 1}
          </button>
        </th>
        {esquerdaOculta > 0 ? <td className="espacador" aria-hidden="true" /> : null}
        {colunasVisiveis.map((j) => {
          const v = linha[j] ?? "";
          const sel = celulaSelecionada(selecao, i, j);
          const noCursor = cursor !== null && cursor.r === i && cursor.c === j;
          let classe = v === "" ? "celula vazia" : "celula";
          if (sel) classe += " sel";
          if (noCursor) classe += " cursor";
          // Named by its text alone: the tooltip (what a click does) is its description.
          return (
            <td
              key={j}
              id={noCursor ? idCelula(i, j) : undefined}
              data-c={j}
              aria-colindex={comJanelaColunas ? j + 2 : undefined}
              aria-label={v === "" ? textos.vazio : v}
              aria-selected={sel}
              className={classe}
              title={v === "" ? undefined : textos.copiarValor(v)}
            >
              {v === "" ? "—" : v}
            </td>
          );
        })}
        {direitaOculta > 0 ? <td className="espacador" aria-hidden="true" /> : null}
      </tr>,
    );
  }

  return (
    <div className="tabela-area" ref={area} onScroll={acompanhar}>
      <table
        ref={tabela}
        className="tabela"
        style={{ width: larguraTotal }}
        role="grid"
        aria-label={nomeTabela}
        aria-description={textos.instrucoesGrelha}
        aria-multiselectable={true}
        aria-rowcount={nLinhas + 1}
        aria-colcount={comJanelaColunas ? nColunas + 1 : undefined}
        aria-activedescendant={cursorDesenhado ? idCelula(cursor.r, cursor.c) : undefined}
        tabIndex={nLinhas > 0 && nColunas > 0 ? 0 : -1}
        onFocus={(e) => {
          if (e.target === e.currentTarget) props.aoFocar();
        }}
        onKeyDown={(e) => {
          // Keys on the buttons inside (corner, headers, row numbers) are theirs.
          if (e.target !== e.currentTarget) return;
          const novo = props.aoTeclaCursor(e, linhasPorEcra());
          if (novo) mostrarCelula(novo.r, novo.c);
        }}
      >
        <colgroup>
          <col style={{ width: medidas.larguraNumero }} />
          {esquerdaOculta > 0 ? <col style={{ width: esquerdaOculta }} /> : null}
          {colunasVisiveis.map((j) => (
            <col key={j} style={{ width: medidas.larguras[j] }} />
          ))}
          {direitaOculta > 0 ? <col style={{ width: direitaOculta }} /> : null}
        </colgroup>
        <thead ref={cabecalho}>
          <tr aria-rowindex={1}>
            <th scope="col" className="canto">
              <button
                type="button"
                title={textos.copiarTudo}
                aria-label={textos.copiarTudoCanto}
                onClick={() => props.aoCopiar([intervaloTudo(grelha)])}
              >
                ⧉
              </button>
            </th>
            {esquerdaOculta > 0 ? <th className="espacador" aria-hidden="true" /> : null}
            {colunasVisiveis.map((j) => {
              const titulo = grelha.colunas[j]?.titulo ?? "";
              return (
                <th
                  key={grelha.colunas[j]?.chave ?? j}
                  scope="col"
                  aria-label={titulo}
                  aria-colindex={comJanelaColunas ? j + 2 : undefined}
                  className={emFaixas(colunasCheias, j) ? "titulo cheia" : "titulo"}
                >
                  <button
                    type="button"
                    title={textos.copiarColuna(titulo)}
                    onClick={() => props.aoCopiar([intervaloColuna(grelha, j)])}
                  >
                    {titulo}
                  </button>
                </th>
              );
            })}
            {direitaOculta > 0 ? <th className="espacador" aria-hidden="true" /> : null}
          </tr>
        </thead>
        <tbody
          ref={corpo}
          onMouseDown={(e) => {
            // No text selection and no focus move from a press on a cell.
            if (celulaDoAlvo(e.target)) e.preventDefault();
          }}
          onPointerDown={(e) => {
            const cel = celulaDoAlvo(e.target);
            if (!cel) return;
            props.aoPremir(cel[0], cel[1], e);
            // The press takes no focus by itself (its default is cancelled): the table takes
            // it, so that the keys go on from the pressed cell.
            if (e.pointerType === "mouse" && e.button === 0) {
              tabela.current?.focus({ preventScroll: true });
            }
          }}
          onPointerOver={(e) => {
            const cel = celulaDoAlvo(e.target);
            if (cel) props.aoEntrar(cel[0], cel[1]);
          }}
          onPointerUp={(e) => {
            if (e.pointerType === "mouse") return;
            const cel = celulaDoAlvo(e.target);
            if (cel) props.aoTocar(cel[0], cel[1]);
          }}
        >
          {l0 > 0 ? (
            <tr className="espacador" aria-hidden="true" style={{ height: l0 * alturaLinha }}>
              <td colSpan={colunasDesenhadas} />
            </tr>
          ) : null}
          {linhas}
          {l1 < nLinhas ? (
            <tr
              className="espacador"
              aria-hidden="true"
              style={{ height: (nLinhas - l1) * alturaLinha }}
            >
              <td colSpan={colunasDesenhadas} />
            </tr>
          ) : null}
        </tbody>
      </table>
      {nLinhas === 0 ? <p className="sem-linhas">{textos.semLinhas}</p> : null}
    </div>
  );
}
