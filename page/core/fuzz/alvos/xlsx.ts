import fc from "fast-check";
import { lerXlsx } from "../../importacao";
import { limites } from "../../limites";
import { montarZip, pecaZip, type PecaZip } from "../../zip";
import { exigir, tolerarArquivo, verificarTabela, type Alvo } from "../alvo";
import {
  bytesMutados,
  escolherSemente,
  mudarTexto,
  numerosCaso,
  porTamanho,
  sorte,
  textoLivre,
} from "../mutacao";
import { TOKENS_XML } from "./xml";
import { pecaDeflacionada } from "./zip";

const utf8 = new TextEncoder();

/** A workbook as its XML parts, by member name. */
export interface PartesLivro {
  partes: [string, string][];
}

/** The members the workbook reader opens: those worth changing. */
const PARTES_LIDAS = [
  "xl/sharedStrings.xml",
  "xl/workbook.xml",
  "xl/_rels/workbook.xml.rels",
  "xl/worksheets/sheet1.xml",
];

/** A member the workbook reader may open: one of those, or any sheet a relationship names. */
function lido(nome: string): boolean {
  return PARTES_LIDAS.includes(nome) || nome.startsWith("xl/worksheets/");
}

/**
 * Workbook parts grown from seed parts; the archive built from them is the input. Each case
 * changes one of the parts the reader opens, now and then more; a changed part starts from its
 * own seed text, from another part's, or from scratch. Members are stored but once in 32
 * cases, when about a third of them are deflated (the unchanged ones deflated only once): the
 * engine's inflating costs several times a whole stored case. Now and then the archive of a
 * seed is changed byte by byte instead.
 */
export function alvoXlsx(
  sementes: readonly PartesLivro[],
  deflacionar: (dados: Uint8Array) => Uint8Array,
): Alvo<Uint8Array> {
  const textos = porTamanho(sementes.flatMap((s) => s.partes.map(([, t]) => t)));
  const livros = (sementes.length > 0 ? sementes : [{ partes: [] }]).map((s) =>
    s.partes.map(([nome, texto]) => ({ nome, texto, peca: pecaZip(nome, utf8.encode(texto)) })),
  );
  const deflacionadas = new Map<PecaZip, PecaZip>();
  const deflacionada = (p: PecaZip) => {
    let d = deflacionadas.get(p);
    if (!d) deflacionadas.set(p, (d = pecaDeflacionada(p, deflacionar)));
    return d;
  };
  const livro = numerosCaso(8).map(([caso, mudancas]) => {
    const r = sorte(caso);
    // The members the reader never opens (styles, themes, properties) only cost copying; three
    // cases in four leave them out (the archive target reads archives whole).
    const todos = livros[r(livros.length)];
    const base = r(4) === 0 ? todos : todos.filter((m) => lido(m.nome));
    const pecas = base.map((m) => m.peca);
    const mudar = [PARTES_LIDAS[r(PARTES_LIDAS.length)]];
    for (const n of PARTES_LIDAS) if (n !== mudar[0] && r(4) === 0) mudar.push(n);
    mudar.forEach((nome, k) => {
      const indice = base.findIndex((m) => m.nome === nome);
      const minhas = mudancas.filter((_, i) => i % mudar.length === k);
      let t: string;
      const origem = r(8);
      if (origem === 0) t = textoLivre(r, minhas.length, TOKENS_XML);
      else {
        t = origem < 3 || indice < 0 ? escolherSemente(r, textos) : base[indice].texto;
        for (const m of minhas) t = mudarTexto(t, m, TOKENS_XML, textos);
      }
      const nova = pecaZip(nome, utf8.encode(t));
      if (indice < 0) pecas.push(nova);
      else pecas[indice] = nova;
    });
    if (r(32) !== 0) return montarZip(pecas);
    return montarZip(pecas.map((p) => (r(3) === 0 ? deflacionada(p) : p)));
  });
  const bytes = livros.map((l) => montarZip(l.map((m) => m.peca)));
  return {
    nome: "xlsx",
    entrada: fc.oneof(
      { weight: 6, arbitrary: livro },
      { weight: 1, arbitrary: bytesMutados(bytes) },
    ),
    async verificar(b) {
      const t = await tolerarArquivo(() => lerXlsx(b, "f.xlsx"));
      if (!t) return;
      const largura = verificarTabela(t);
      exigir(largura <= limites.celulasLinha, "wider than a sheet");
      exigir(t.linhas.length <= 1048576, "taller than a sheet");
      exigir(t.titulos === undefined && t.nome === "f.xlsx", "titles or a lost name");
    },
    guardar: (b) => b,
    ler: (b) => b,
  };
}
