// A copy made ahead of the key press. Formatting a whole listing (180 000 cells) and encoding it
// for the host takes a few hundred milliseconds in the Linux web engine: done once the selection
// has settled, while the user is not acting, a copy then only ships what is ready. One copy is
// kept, for the selection shown (or the whole grid when nothing is selected, what "Copiar tudo"
// and Ctrl+A, Ctrl+C copy); anything else is made at the moment of the copy, as before.

import { useCallback, useEffect, useRef } from "react";
import { extrairBloco, formatarCopia, intervaloTudo, type Copia, type Grelha } from "../core";
import type { Intervalo, Opcoes } from "../core";
import { corpoCopia, dentroDaJanela } from "./ponte";

/** What a copy ships: the formatted copy and, inside the host window, the body for the host. */
export interface CopiaFeita {
  copia: Copia;
  corpo?: Uint8Array<ArrayBuffer>;
}

interface Pronta extends CopiaFeita {
  grelha: Grelha;
  lista: readonly Intervalo[];
  opcoes: Opcoes;
}

// Every field takes part, those added later included: a copy kept under other options would be
// handed out as the wrong text.
function mesmasOpcoes(a: Opcoes, b: Opcoes): boolean {
  const chaves = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const chave of chaves) {
    if (a[chave as keyof Opcoes] !== b[chave as keyof Opcoes]) return false;
  }
  return true;
}

function mesmaLista(a: readonly Intervalo[], b: readonly Intervalo[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x.r0 !== y.r0 || x.r1 !== y.r1 || x.c0 !== y.c0 || x.c1 !== y.c1) return false;
  }
  return true;
}

/** The copy of `lista` from `grelha` under `opcoes`, with the host's body when it has one. */
export function fazerCopia(
  grelha: Grelha,
  lista: readonly Intervalo[],
  opcoes: Opcoes,
  comCorpo: boolean,
): CopiaFeita {
  const copia = formatarCopia(extrairBloco(grelha, lista), opcoes);
  return comCorpo ? { copia, corpo: corpoCopia(copia.texto, copia.html) } : { copia };
}

/** A cache of one copy, looked up by grid (identity), selection and options (value). */
export class CopiaPronta {
  private pronta: Pronta | undefined;

  constructor(private readonly comCorpo: boolean) {}

  /** The kept copy when it is the copy asked for. */
  procurar(grelha: Grelha, lista: readonly Intervalo[], opcoes: Opcoes): CopiaFeita | undefined {
    const p = this.pronta;
    return p && p.grelha === grelha && mesmaLista(p.lista, lista) && mesmasOpcoes(p.opcoes, opcoes)
      ? p
      : undefined;
  }

  /** The copy, made now unless it is kept. */
  obter(grelha: Grelha, lista: readonly Intervalo[], opcoes: Opcoes): CopiaFeita {
    return this.procurar(grelha, lista, opcoes) ?? fazerCopia(grelha, lista, opcoes, this.comCorpo);
  }

  /** Makes and keeps the copy, in place of the one kept (which is let go first). */
  preparar(grelha: Grelha, lista: readonly Intervalo[], opcoes: Opcoes): void {
    if (this.procurar(grelha, lista, opcoes)) return;
    this.pronta = undefined;
    if (lista.length === 0) return;
    const propria = lista.map((i) => ({ ...i }));
    const feita = fazerCopia(grelha, propria, opcoes, this.comCorpo);
    this.pronta = { grelha, lista: propria, opcoes: { ...opcoes }, ...feita };
  }

  esquecer(): void {
    this.pronta = undefined;
  }
}

/** How long the selection, options and grid must stay as they are before the copy is made. */
export const esperaCopiaPronta = 250;

/**
 * Keeps the copy of what is likely copied next ready, and answers the copy of a list of ranges
 * (from what is kept when it matches). The work waits for the selection to settle, then for an
 * idle moment; a change meanwhile starts the wait again.
 */
export function useCopiaPronta(
  grelha: Grelha,
  selecao: readonly Intervalo[],
  opcoes: Opcoes,
): (lista: readonly Intervalo[]) => CopiaFeita {
  const cache = useRef<CopiaPronta | null>(null);
  cache.current ??= new CopiaPronta(dentroDaJanela);

  useEffect(() => {
    const c = cache.current!;
    const vazia = grelha.linhas.length === 0 || grelha.colunas.length === 0;
    const lista = vazia ? [] : selecao.length > 0 ? selecao : [intervaloTudo(grelha)];
    if (c.procurar(grelha, lista, opcoes)) return;
    // What is kept belongs to another grid or selection: let it go now, not at the next copy.
    c.esquecer();
    // Not every engine has idle callbacks; without them the settled wait alone decides.
    const comOcio = "requestIdleCallback" in window;
    let ocioso: number | undefined;
    const relogio = setTimeout(() => {
      const fazer = () => c.preparar(grelha, lista, opcoes);
      if (comOcio) ocioso = window.requestIdleCallback(fazer, { timeout: 1000 });
      else fazer();
    }, esperaCopiaPronta);
    return () => {
      clearTimeout(relogio);
      if (ocioso !== undefined) window.cancelIdleCallback(ocioso);
    };
  }, [grelha, selecao, opcoes]);

  return useCallback(
    (lista: readonly Intervalo[]) => cache.current!.obter(grelha, lista, opcoes),
    [grelha, opcoes],
  );
}
