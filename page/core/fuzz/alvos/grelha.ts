import fc from "fast-check";
import { textosGrelhaPt as textosGrelha } from "../../amostras/textosGrelha";
import { criarGrelha, grelhaDeFicheiros, type ItemFicheiro } from "../../construcao";
import { limites } from "../../limites";
import type { TabelaBruta } from "../../tipos";
import { exigir, tolerarLimites, verificarGrelha, type Alvo } from "../alvo";
import { pedacoLivre, sorte, type Sorte } from "../mutacao";

const utf8 = new TextEncoder();
const deUtf8 = new TextDecoder();

/** What grid building is handed: a raw table and the first-row option, or file items. */
export interface EntradaGrelha {
  tabela: TabelaBruta;
  primeira: boolean;
  itens: ItemFicheiro[];
}

const CELULAS = ["", "a", " ", "Coluna", "Coluna 1", "x"];
const NUMEROS = [
  0,
  -0,
  -1,
  1023,
  1024,
  1048575,
  2 ** 53,
  Number.NaN,
  Infinity,
  8.64e15,
  8.64e15 + 1,
];

/** A cell: a common value or up to six code points of any value. */
function celulaDe(r: Sorte): string {
  return r(3) === 0 ? pedacoLivre(r).slice(0, 6) : CELULAS[r(CELULAS.length)];
}

/** A number for a file item: a special value, a whole number, or any 64-bit pattern. */
function numeroDe(r: Sorte): number {
  const tipo = r(3);
  if (tipo === 0) return NUMEROS[r(NUMEROS.length)];
  if (tipo === 1) return r(0x7fffffff) - r(0x7fffffff);
  const v = new DataView(new ArrayBuffer(8));
  v.setUint32(0, r(0x100000000));
  v.setUint32(4, r(0x100000000));
  return v.getFloat64(0);
}

function opcional<T>(r: Sorte, f: () => T): T | null {
  return r(4) === 0 ? null : f();
}

function textoCurto(r: Sorte, maximo: number): string {
  return pedacoLivre(r).slice(0, maximo);
}

/**
 * The shape of a table drawn with its case: mostly small; once in 1 000 one wide first row
 * (up to 3 000 cells) over up to 5 000 one-cell rows, sizes spread so that small ones are
 * common; once in 500 one just past the cell bound (refused before any padding); once in
 * 200 000 one exactly at the bound, which is built and checked in full (about a second).
 * `titulo` is 1 when the first row will be taken as the titles: the bound counts data rows.
 */
function linhasDe(r: Sorte, numeros: readonly number[], titulo: number): string[][] {
  const forma = r(200_000);
  const enorme = (largura: number, altura: number) => [
    new Array<string>(largura).fill("x"),
    ...new Array<string[]>(altura).fill(["y"]),
  ];
  const espalhado = (maximo: number) =>
    Math.floor(Math.exp((r(1001) / 1000) * Math.log(maximo + 1))) - 1;
  if (forma === 0) {
    const largura = 2000 + r(1001);
    return enorme(largura, Math.floor(limites.celulas / largura) - 1 + titulo);
  }
  if (forma <= 400) {
    const largura = 2000 + r(1001);
    return enorme(largura, Math.floor(limites.celulas / largura) + titulo);
  }
  if (forma <= 600) return enorme(espalhado(3000), espalhado(5000));
  return numeros.map((n) => {
    const rl = sorte(n);
    const linha: string[] = [];
    for (let k = rl(13); k > 0; k--) linha.push(celulaDe(rl));
    return linha;
  });
}

/** Grid building, from raw tables of any shape and file items of any values. */
export function alvoGrelha(sementes: readonly TabelaBruta[]): Alvo<EntradaGrelha> {
  const n = fc.noBias(fc.nat());
  return {
    nome: "grelha",
    // The case's own number, one per row and one per file item.
    entrada: fc
      .tuple(n, fc.array(n, { maxLength: 30 }), fc.array(n, { maxLength: 20 }))
      .map(([caso, linhas, itens]) => {
        const r = sorte(caso);
        const primeira = r(2) === 0;
        let tabela: TabelaBruta;
        if (sementes.length > 0 && r(4) === 0) tabela = sementes[r(sementes.length)];
        else {
          let titulos: string[] | undefined;
          if (r(2) === 0) {
            titulos = [];
            for (let k = r(13); k > 0; k--) titulos.push(celulaDe(r));
          }
          tabela = { linhas: linhasDe(r, linhas, primeira && !titulos ? 1 : 0) };
          if (titulos) tabela.titulos = titulos;
          if (r(2) === 0) tabela.nome = textoCurto(r, 5);
        }
        return {
          tabela,
          primeira,
          itens: itens.map((i): ItemFicheiro => {
            const ri = sorte(i);
            return {
              caminho: textoCurto(ri, 8),
              nome: textoCurto(ri, 4),
              pasta: ["", "C:\\a", "/b"][ri(3)],
              extensao: textoCurto(ri, 3),
              ePasta: ri(2) === 0,
              bytes: opcional(ri, () => numeroDe(ri)),
              modificado: opcional(ri, () => numeroDe(ri)),
              criado: opcional(ri, () => numeroDe(ri)),
            };
          }),
        };
      }),
    async verificar({ tabela, primeira, itens }) {
      const g = await tolerarLimites(() => criarGrelha(tabela, textosGrelha, primeira));
      if (g) {
        const dados =
          tabela.linhas.length - (primeira && !tabela.titulos && tabela.linhas.length > 0 ? 1 : 0);
        verificarGrelha(g, dados);
        exigir(
          g.colunas.length * Math.max(1, g.linhas.length) <= limites.celulas,
          "a grid past the bound",
        );
      }
      const f = grelhaDeFicheiros(itens, textosGrelha);
      verificarGrelha(f, itens.length);
      exigir(f.colunas.length === 9, "a listing without its nine columns");
    },
    guardar: (e) => utf8.encode(JSON.stringify(e)),
    ler: (b) => JSON.parse(deUtf8.decode(b)) as EntradaGrelha,
  };
}
