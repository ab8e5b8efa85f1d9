// The copy shapes written for another program's reader: a Markdown pipe table, CSV, JSON, SQL
// INSERT statements and a LaTeX tabular. Each takes the rows as the copy prepared them (letter
// case applied, the titles row apart) cut into sub-blocks at the separator rows of a stacked
// block. None of them transposes or makes an HTML table. A sub-block without a single cell
// makes no table and no statement: one of no columns is valid in none of these languages.

import { semQuebras } from "./celula";

export type FormaTexto = "markdown" | "csv" | "json" | "sql" | "latex";

/** The text shapes, in the order the page offers them. */
export const formasTexto: readonly FormaTexto[] = Object.freeze([
  "markdown",
  "csv",
  "json",
  "sql",
  "latex",
]);

/** Whether the copy options ask for one of these shapes. */
export function eFormaTexto(forma: unknown): forma is FormaTexto {
  return (formasTexto as readonly unknown[]).includes(forma);
}

type Linhas = readonly (readonly string[])[];

/**
 * The text of `forma` for the titles row (`cabecalho`, only when titles are copied) and the
 * body rows, one list per sub-block.
 */
export function formatarTexto(
  forma: FormaTexto,
  cabecalho: readonly string[] | undefined,
  partes: readonly Linhas[],
): string {
  switch (forma) {
    case "markdown":
      return markdown(cabecalho, partes);
    case "csv":
      return csv(cabecalho, partes);
    case "json":
      return json(cabecalho, partes);
    case "sql":
      return sql(cabecalho, partes);
    case "latex":
      return latex(cabecalho, partes);
  }
}

/** A sub-block's width: its longest row, or the titles row when that is longer. */
function largura(cabecalho: readonly string[] | undefined, linhas: Linhas): number {
  let w = cabecalho?.length ?? 0;
  for (const l of linhas) if (l.length > w) w = l.length;
  return w;
}

/** The row's cells as `celula` writes them, padded with empty cells to `w`. */
function celulas(linha: readonly string[], w: number, celula: (v: string) => string): string[] {
  const r = new Array<string>(w);
  for (let k = 0; k < w; k++) r[k] = celula(k < linha.length ? linha[k] : "");
  return r;
}

/**
 * The names of the first `w` columns: the title, or "coluna N" where it is empty or missing;
 * a name already given to an earlier column gets " (k)" with the smallest k that makes it new.
 */
function nomesColunas(titulos: readonly string[], w: number): string[] {
  const dados = new Set<string>();
  const nomes = new Array<string>(w);
  for (let i = 0; i < w; i++) {
    const base = i < titulos.length && titulos[i] !== "" ? titulos[i] : `coluna ${i + 1}`;
    let nome = base;
    for (let k = 2; dados.has(nome); k++) nome = `${base} (${k})`;
    dados.add(nome);
    nomes[i] = nome;
  }
  return nomes;
}

// ---- Markdown ----

const SUBSTITUTO = /[\ud800-\udfff]/;

/** Length in code points, so that an emoji pads like any other character. */
function pontosCodigo(t: string): number {
  return SUBSTITUTO.test(t) ? Array.from(t).length : t.length;
}

/**
 * A cell's "|" is escaped so that it stays in its cell. Backslashes right before it are doubled
 * too: readers pair backslashes before they look at the pipe, so a cell a\|b written as a\\|b
 * would end after a\ and shift the rest of its row one column on.
 */
function celulaMarkdown(v: string): string {
  const t = semQuebras(v);
  return t.includes("|") ? t.replace(/(\\*)\|/g, "$1$1\\|") : t;
}

function linhaMarkdown(cels: readonly string[]): string {
  return "| " + cels.join(" | ") + " |";
}

function markdown(cabecalho: readonly string[] | undefined, partes: readonly Linhas[]): string {
  const tabelas: string[] = [];
  for (const linhas of partes) {
    // Without titles the sub-block's first row heads its table.
    const topo = cabecalho ?? linhas[0];
    if (topo === undefined) continue;
    const corpo = cabecalho ? linhas : linhas.slice(1);
    const w = largura(topo, corpo);
    if (w === 0) continue;
    const todas = [topo, ...corpo].map((l) => celulas(l, w, celulaMarkdown));
    // One flat list of the cells' lengths, and each run of padding spaces made once.
    const medidas = new Int32Array(todas.length * w);
    const larguras = new Array<number>(w).fill(3);
    todas.forEach((l, i) => {
      for (let k = 0; k < w; k++) {
        const m = pontosCodigo(l[k]);
        medidas[i * w + k] = m;
        if (m > larguras[k]) larguras[k] = m;
      }
    });
    const espacos: string[] = [];
    const texto = todas.map((l, i) => {
      for (let k = 0; k < w; k++) {
        const falta = larguras[k] - medidas[i * w + k];
        if (falta > 0) l[k] += espacos[falta] ??= " ".repeat(falta);
      }
      return linhaMarkdown(l);
    });
    texto.splice(1, 0, linhaMarkdown(larguras.map((n) => "-".repeat(n))));
    tabelas.push(texto.join("\n"));
  }
  return tabelas.join("\n\n");
}

// ---- CSV ----

const CSV_ENTRE_ASPAS = /[",\r\n]|^[ \t]|[ \t]$/;

function campoCsv(v: string): string {
  if (!CSV_ENTRE_ASPAS.test(v)) return v;
  return '"' + (v.includes('"') ? v.replace(/"/g, '""') : v) + '"';
}

function csv(cabecalho: readonly string[] | undefined, partes: readonly Linhas[]): string {
  const registos: string[] = [];
  if (cabecalho) registos.push(cabecalho.map(campoCsv).join(","));
  partes.forEach((linhas, i) => {
    // The separator row between two sub-blocks stays, as an empty record.
    if (i > 0) registos.push("");
    for (const l of linhas) registos.push(l.map(campoCsv).join(","));
  });
  return registos.join("\n");
}

// ---- JSON ----

// A name of digits alone may be an array index, which an object lists before its other keys;
// "__proto__" would set the object's prototype instead of a key.
const FORA_DE_ORDEM = /^(?:[0-9]+|__proto__)$/;

/**
 * An array of the body rows, or with titles of one object per row keyed by column. The common
 * case is laid out by JSON.stringify itself, which is the layout asked for and quick on a large
 * copy; names an object would not keep in column order are written by hand in the same layout.
 */
function json(cabecalho: readonly string[] | undefined, partes: readonly Linhas[]): string {
  if (!cabecalho) return JSON.stringify(partes.flat(), null, 2);
  const objetos: Record<string, string>[] = [];
  for (const linhas of partes) {
    const w = largura(cabecalho, linhas);
    const nomes = nomesColunas(cabecalho, w);
    if (nomes.some((n) => FORA_DE_ORDEM.test(n))) return jsonEmOrdem(cabecalho, partes);
    for (const l of linhas) {
      const o: Record<string, string> = {};
      for (let k = 0; k < w; k++) o[nomes[k]] = k < l.length ? l[k] : "";
      objetos.push(o);
    }
  }
  return JSON.stringify(objetos, null, 2);
}

function jsonEmOrdem(cabecalho: readonly string[], partes: readonly Linhas[]): string {
  const pecas: string[] = [];
  for (const linhas of partes) {
    const w = largura(cabecalho, linhas);
    const chaves = nomesColunas(cabecalho, w).map(
      (n, k) => (k > 0 ? ",\n    " : "\n    ") + JSON.stringify(n) + ": ",
    );
    for (const l of linhas) {
      pecas.push(pecas.length === 0 ? "[\n  {" : ",\n  {");
      for (let k = 0; k < w; k++) pecas.push(chaves[k], JSON.stringify(k < l.length ? l[k] : ""));
      pecas.push(w === 0 ? "}" : "\n  }");
    }
  }
  if (pecas.length === 0) return "[]";
  pecas.push("\n]");
  return pecas.join("");
}

// ---- SQL ----

function literalSql(v: string): string {
  return "'" + (v.includes("'") ? v.replace(/'/g, "''") : v) + "'";
}

function identificadorSql(nome: string): string {
  return '"' + nome.replace(/"/g, '""') + '"';
}

function sql(cabecalho: readonly string[] | undefined, partes: readonly Linhas[]): string {
  const frases: string[] = [];
  for (const linhas of partes) {
    const w = largura(cabecalho, linhas);
    if (linhas.length === 0 || w === 0) continue;
    let frase = "INSERT INTO tabela";
    if (cabecalho)
      frase += " (" + nomesColunas(cabecalho, w).map(identificadorSql).join(", ") + ")";
    frase += " VALUES\n";
    frase += linhas.map((l) => "  (" + celulas(l, w, literalSql).join(", ") + ")").join(",\n");
    frases.push(frase + ";");
  }
  return frases.join("\n\n");
}

// ---- LaTeX ----

const TEM_LATEX_ESPECIAL = /[\\&%$#_{}~^]/;
const escapesLatex: readonly (string | undefined)[] = (() => {
  const e: (string | undefined)[] = new Array(128).fill(undefined);
  const pares: [string, string][] = [
    ["\\", "\\textbackslash{}"],
    ["&", "\\&"],
    ["%", "\\%"],
    ["$", "\\$"],
    ["#", "\\#"],
    ["_", "\\_"],
    ["{", "\\{"],
    ["}", "\\}"],
    ["~", "\\textasciitilde{}"],
    ["^", "\\textasciicircum{}"],
  ];
  for (const [c, escape] of pares) e[c.charCodeAt(0)] = escape;
  return e;
})();

function celulaLatex(v: string): string {
  const t = semQuebras(v);
  if (!TEM_LATEX_ESPECIAL.test(t)) return t;
  // One pass over the cell, so that the braces an escape brings are never escaped again; by
  // hand, since a replacement called back for each of a path's many backslashes costs more.
  let r = "";
  let de = 0;
  for (let i = 0; i < t.length; i++) {
    const c = t.charCodeAt(i);
    const escape = c < 128 ? escapesLatex[c] : undefined;
    if (escape !== undefined) {
      r += t.slice(de, i) + escape;
      de = i + 1;
    }
  }
  return r + t.slice(de);
}

/**
 * One row of the tabular. After another row's "\\" a row must not begin with "[" or "*", which
 * TeX would take as that line break's optional argument (an error, or a lost star): such a
 * first cell is led by an empty group, which typesets nothing.
 */
function linhaLatex(linha: readonly string[], w: number, depoisDeLinha: boolean): string {
  const cels = celulas(linha, w, celulaLatex);
  if (depoisDeLinha && w > 0 && (cels[0].startsWith("[") || cels[0].startsWith("*"))) {
    cels[0] = "{}" + cels[0];
  }
  return cels.join(" & ") + " \\\\";
}

function latex(cabecalho: readonly string[] | undefined, partes: readonly Linhas[]): string {
  const tabelas: string[] = [];
  for (const linhas of partes) {
    const w = largura(cabecalho, linhas);
    if (w === 0) continue;
    const texto = ["\\begin{tabular}{" + "l".repeat(w) + "}"];
    if (cabecalho) texto.push(linhaLatex(cabecalho, w, false), "\\hline");
    linhas.forEach((l, i) => texto.push(linhaLatex(l, w, i > 0)));
    texto.push("\\end{tabular}");
    tabelas.push(texto.join("\n"));
  }
  return tabelas.join("\n\n");
}
