// Every word the page shows, in Portuguese and English. Nothing is loaded at run time.

import type { Caixa, Forma, Separador, TextosFicheiros } from "../core";
import { limites, type TipoLimite } from "../core/limites";

export type { TextosFicheiros };

/** The copy shapes, separators and letter cases, as the copy options name them. */
export type ChaveForma = Forma;
export type ChaveSeparador = Separador;
export type ChaveCaixa = Caixa;

/** One language's record of the main table. */
export interface Textos {
  titulo: string;
  fechar: string;
  copiarSelecao: string;
  copiarTudo: string;
  /** Accessible name of the table's corner button, told apart from the toolbar's by ear. */
  copiarTudoCanto: string;
  exportarSelecao: string;
  exportarTudo: string;
  formaAria: string;
  separadorAria: string;
  caixaAria: string;
  /** How assistive technology describes the table: its keys. */
  instrucoesGrelha: string;
  comTitulos: string;
  vazio: string;
  falhou: string;
  semLinhas: string;
  dica: string;
  primeiraTitulos: string;
  texto: string;
  subpastas: string;
  cortado: string;
  atalhoReserva: string;
  esperaBrowser: string;
  dimensao: (linhas: number, colunas: number) => string;
  copiarColuna: (titulo: string) => string;
  copiarLinha: (numero: number) => string;
  copiarValor: (valor: string) => string;
  copiadoValor: (valor: string) => string;
  /** `forma` is the shape's label, or its option value, which is turned into the label. */
  copiadoBloco: (linhas: number, colunas: number, forma: string) => string;
  exportado: (linhas: number) => string;
  /** An export whose file could not be written. */
  exportacaoFalhou: string;
  coluna: (numero: number) => string;
  esperaApp: (atalho: string) => string;
  forma: Record<ChaveForma, string>;
  separador: Record<ChaveSeparador, string>;
  caixa: Record<ChaveCaixa, string>;
  /**
   * Accessible names of the letter-case buttons: their labels, but for the one that shares its
   * label with a shape, which says what it is about.
   */
  caixaNome: Record<ChaveCaixa, string>;
  ficheiros: TextosFicheiros;
  /** Why an input was refused for its size, one sentence per kind of bound. */
  limites: Record<TipoLimite, string>;
}

/** One language's record of the update notice. */
export interface TextosAtualizacao {
  titulo: (versao: string) => string;
  tens: (versao: string) => string;
  instalar: string;
  depois: string;
  /** Without a percentage the ellipsis stands alone. */
  aDescarregar: (percentagem?: number | null) => string;
  aInstalar: string;
  falhou: string;
}

/** A count in plain digits (no grouping, no decimals), a space, and the fitting word. */
export function plural(n: number, singular: string, plural: string): string {
  return `${contagem(n)} ${n === 1 ? singular : plural}`;
}

// Counts are whole numbers; anything else is truncated rather than shown with decimals or
// grouping. Beyond the safe integers BigInt keeps the digits plain (no exponent).
function contagem(n: number): string {
  if (!Number.isFinite(n)) return String(n);
  const inteiro = Math.trunc(n);
  if (Object.is(inteiro, -0)) return "0";
  return Number.isSafeInteger(inteiro) ? String(inteiro) : BigInt(inteiro).toString();
}

function rotuloForma(forma: string, tabela: Record<ChaveForma, string>): string {
  return Object.prototype.hasOwnProperty.call(tabela, forma) ? tabela[forma as ChaveForma] : forma;
}

// The bounds are fixed numbers, written grouped for reading: 10 000 000 in Portuguese (an
// ordinary space), 10,000,000 in English; sizes in MB of 1024 × 1024 bytes.
const agrupadoPt = (n: number) => String(n).replace(/\B(?=(\d{3})+$)/g, " ");
const agrupadoEn = (n: number) => String(n).replace(/\B(?=(\d{3})+$)/g, ",");
const mb = (bytes: number) => String(Math.round(bytes / (1024 * 1024)));

// The names of the formats made for other programs read the same in both languages.
const formasTextoRotulos = {
  markdown: "Markdown",
  csv: "CSV",
  json: "JSON",
  sql: "SQL (INSERT)",
  latex: "LaTeX",
} as const;

const formaPt: Record<ChaveForma, string> = {
  tal: "Como está",
  transposta: "Transposta (linhas ↔ colunas)",
  linha: "Numa linha",
  coluna: "Numa coluna",
  ...formasTextoRotulos,
};

const formaEn: Record<ChaveForma, string> = {
  tal: "As is",
  transposta: "Transposed (rows ↔ columns)",
  linha: "On one line",
  coluna: "In one column",
  ...formasTextoRotulos,
};

const pt: Textos = {
  titulo: "ravoQT — copiar dados",
  fechar: "Fechar",
  copiarSelecao: "Copiar seleção",
  copiarTudo: "Copiar tudo",
  copiarTudoCanto: "Copiar tudo (canto da tabela)",
  exportarSelecao: "Exportar seleção (.xlsx)",
  exportarTudo: "Exportar (.xlsx)",
  formaAria: "Forma do que se copia",
  separadorAria: "Separador",
  caixaAria: "Maiúsculas ou minúsculas",
  instrucoesGrelha:
    "As setas movem o cursor, Shift com as setas seleciona, Enter ou Espaço copia a célula e Ctrl+C copia a seleção.",
  comTitulos: "Com títulos",
  vazio: "(vazio)",
  falhou: "Não foi possível copiar. Tente outra vez.",
  semLinhas: "Não há linhas para copiar.",
  dica: "Clique numa célula, no número da linha ou no título da coluna para copiar. Arraste para selecionar (Ctrl junta, Shift estende) e Ctrl+C.",
  primeiraTitulos: "1.ª linha = títulos",
  texto: "Texto",
  subpastas: "Incluir subpastas",
  cortado: "Mostrados só os primeiros 20 000 — escolha uma pasta mais pequena.",
  atalhoReserva:
    "O Win+Z fica ativo na próxima sessão do Windows — ou já: ícone do ravoQT → «Ativar o Win+Z agora».",
  esperaBrowser:
    "Cole aqui (Ctrl+V) uma tabela do Excel, do browser ou do Word — ou largue um CSV/XLSX nesta janela.",
  dimensao: (r, c) => `${plural(r, "linha", "linhas")} × ${plural(c, "coluna", "colunas")}`,
  copiarColuna: (t) => `Copiar a coluna ${t}`,
  copiarLinha: (n) => `Copiar a linha ${contagem(n)}`,
  copiarValor: (v) => `Copiar ${v}`,
  copiadoValor: (v) => `Copiado: ${v}`,
  copiadoBloco: (r, c, f) =>
    `Copiado: ${plural(r, "linha", "linhas")} × ${contagem(c)} (${rotuloForma(f, formaPt)})`,
  exportado: (r) => `Exportado: ${plural(r, "linha", "linhas")}.`,
  exportacaoFalhou: "Não foi possível exportar.",
  coluna: (n) => `Coluna ${contagem(n)}`,
  esperaApp: (a) =>
    `Selecione o que quiser em qualquer programa (Excel, browser, Word, ficheiros no Explorador) e carregue em ${a}. Ou botão direito numa pasta → «Abrir no ravoQT».`,
  forma: formaPt,
  separador: {
    virgula: "vírgula  a, b",
    pontoVirgula: "ponto e vírgula  a;b",
    espaco: "espaço  a b",
    tab: "tab",
    aspas: "SQL  'a','b'",
  },
  caixa: { original: "Como está", maiusculas: "MAIÚSCULAS", minusculas: "minúsculas" },
  caixaNome: {
    original: "Como está (letras)",
    maiusculas: "MAIÚSCULAS",
    minusculas: "minúsculas",
  },
  ficheiros: {
    nome: "Nome",
    extensao: "Extensão",
    pasta: "Pasta",
    caminho: "Caminho",
    tamanho: "Tamanho",
    bytes: "Bytes",
    modificado: "Modificado",
    criado: "Criado",
    tipo: "Tipo",
    ePasta: "Pasta",
    eFicheiro: "Ficheiro",
  },
  limites: {
    celulas: `Esta tabela é grande demais para mostrar: passa de ${agrupadoPt(limites.celulas)} células (linhas × colunas).`,
    texto: `Este texto é grande demais para ler: passa de ${mb(limites.texto)} MB.`,
    descompactado: "Este livro está danificado ou descompacta para um tamanho grande demais.",
    membros: `Este livro está danificado: tem mais de ${agrupadoPt(limites.membros)} partes.`,
    partilhadas: `Este livro é grande demais: tem mais de ${agrupadoPt(limites.partilhadas)} textos diferentes.`,
    profundidade: `Este livro está danificado: tem elementos encaixados mais de ${agrupadoPt(limites.profundidade)} níveis.`,
    celulasLinha: `Este livro está danificado: uma linha tem mais de ${agrupadoPt(limites.celulasLinha)} células.`,
    elementoXml: `Este livro está danificado: um elemento passa de ${mb(limites.elementoXml)} MB.`,
    tabelasHtml: `Esta tabela tem tabelas encaixadas mais de ${agrupadoPt(limites.tabelasHtml)} níveis e não pode ser lida.`,
  },
};

const en: Textos = {
  titulo: "ravoQT — copy data",
  fechar: "Close",
  copiarSelecao: "Copy selection",
  copiarTudo: "Copy all",
  copiarTudoCanto: "Copy all (table corner)",
  exportarSelecao: "Export selection (.xlsx)",
  exportarTudo: "Export (.xlsx)",
  formaAria: "Shape of what is copied",
  separadorAria: "Separator",
  caixaAria: "Upper or lower case",
  instrucoesGrelha:
    "Arrow keys move the cursor, Shift with the arrows selects, Enter or Space copies the cell and Ctrl+C copies the selection.",
  comTitulos: "With headers",
  vazio: "(empty)",
  falhou: "Could not copy. Please try again.",
  semLinhas: "No rows to copy.",
  dica: "Click a cell, a row number or a column header to copy. Drag to select (Ctrl adds, Shift extends) and Ctrl+C.",
  primeiraTitulos: "First row = headers",
  texto: "Text",
  subpastas: "Include subfolders",
  cortado: "Showing only the first 20,000 — pick a smaller folder.",
  atalhoReserva:
    "Win+Z becomes active at your next Windows sign-in — or now: ravoQT tray icon → “Ativar o Win+Z agora”.",
  esperaBrowser:
    "Paste a table from Excel, the browser or Word here (Ctrl+V) — or drop a CSV/XLSX on this window.",
  dimensao: (r, c) => `${plural(r, "row", "rows")} × ${plural(c, "column", "columns")}`,
  copiarColuna: (t) => `Copy column ${t}`,
  copiarLinha: (n) => `Copy row ${contagem(n)}`,
  copiarValor: (v) => `Copy ${v}`,
  copiadoValor: (v) => `Copied: ${v}`,
  copiadoBloco: (r, c, f) =>
    `Copied: ${plural(r, "row", "rows")} × ${contagem(c)} (${rotuloForma(f, formaEn)})`,
  exportado: (r) => `Exported: ${plural(r, "row", "rows")}.`,
  exportacaoFalhou: "Could not export.",
  coluna: (n) => `Column ${contagem(n)}`,
  esperaApp: (a) =>
    `Select anything in any program (Excel, browser, Word, files in Explorer) and press ${a}. Or right-click a folder → “Open in ravoQT”.`,
  forma: formaEn,
  separador: {
    virgula: "comma  a, b",
    pontoVirgula: "semicolon  a;b",
    espaco: "space  a b",
    tab: "tab",
    aspas: "SQL  'a','b'",
  },
  caixa: { original: "As is", maiusculas: "UPPERCASE", minusculas: "lowercase" },
  caixaNome: { original: "As is (letter case)", maiusculas: "UPPERCASE", minusculas: "lowercase" },
  ficheiros: {
    nome: "Name",
    extensao: "Extension",
    pasta: "Folder",
    caminho: "Path",
    tamanho: "Size",
    bytes: "Bytes",
    modificado: "Modified",
    criado: "Created",
    tipo: "Type",
    ePasta: "Folder",
    eFicheiro: "File",
  },
  limites: {
    celulas: `This table is too large to show: over ${agrupadoEn(limites.celulas)} cells (rows × columns).`,
    texto: `This text is too large to read: over ${mb(limites.texto)} MB.`,
    descompactado: "This workbook is damaged or unpacks to an excessive size.",
    membros: `This workbook is damaged: it has more than ${agrupadoEn(limites.membros)} parts.`,
    partilhadas: `This workbook is too large: it has more than ${agrupadoEn(limites.partilhadas)} distinct texts.`,
    profundidade: `This workbook is damaged: its elements are nested more than ${agrupadoEn(limites.profundidade)} levels deep.`,
    celulasLinha: `This workbook is damaged: a row has more than ${agrupadoEn(limites.celulasLinha)} cells.`,
    elementoXml: `This workbook is damaged: one element is over ${mb(limites.elementoXml)} MB.`,
    tabelasHtml: `This table has tables nested more than ${agrupadoEn(limites.tabelasHtml)} levels deep and cannot be read.`,
  },
};

/** The main text table: one record per language, with the same keys. */
export const textos: { pt: Textos; en: Textos } = { pt, en };

// Inside the Linux app the waiting screen names what the user has there: the Super key (the
// host's label for the chord stays "Win+Z", as on Windows), the file manager, and a sign-in
// that is not Windows'. The tray's entry is named in the tray's own language.
const rotuloLinux = (atalho: string) => (atalho === "Win+Z" ? "Super+Z" : atalho);

const ptLinux: Textos = {
  ...pt,
  atalhoReserva:
    "O Super+Z fica ativo na próxima sessão — ou já: ícone do ravoQT → «Ativar o Super+Z agora».",
  esperaApp: (a) =>
    `Selecione o que quiser em qualquer programa (Excel, browser, Word, ficheiros no gestor de ficheiros) e carregue em ${rotuloLinux(a)}. Ou botão direito numa pasta → «Abrir no ravoQT».`,
};

const enLinux: Textos = {
  ...en,
  atalhoReserva:
    "Super+Z becomes active at your next sign-in — or now: ravoQT tray icon → “Turn on Super+Z now”.",
  esperaApp: (a) =>
    `Select anything in any program (Excel, browser, Word, files in the file manager) and press ${rotuloLinux(a)}. Or right-click a folder → “Abrir no ravoQT”.`,
};

// The maker's shop hosts are build settings (VITE_LOJA_PT, VITE_LOJA_EN); the download page is
// the host followed by "/ravoqt", written without a scheme.
const ambiente: Record<string, string | undefined> =
  (import.meta as { env?: Record<string, string | undefined> }).env ?? {};
const lojaPt = ambiente.VITE_LOJA_PT || "tinlex.pt";
const lojaEn = ambiente.VITE_LOJA_EN || "tinlex.com";

/** The update notice's text table: one record per language, with the same keys. */
export const textosAtualizacao: { pt: TextosAtualizacao; en: TextosAtualizacao } = {
  pt: {
    titulo: (v) => `ravoQT ${v} disponível`,
    tens: (v) => `Tens a ${v}.`,
    instalar: "Instalar e reiniciar",
    depois: "Agora não",
    aDescarregar: (p) => (p == null ? "A descarregar…" : `A descarregar… ${p}%`),
    aInstalar: "A instalar — o ravoQT volta já.",
    falhou: `Não consegui atualizar. Tenta mais tarde, ou descarrega em ${lojaPt}/ravoqt.`,
  },
  en: {
    titulo: (v) => `ravoQT ${v} is available`,
    tens: (v) => `You have ${v}.`,
    instalar: "Install and restart",
    depois: "Not now",
    aDescarregar: (p) => (p == null ? "Downloading…" : `Downloading… ${p}%`),
    aInstalar: "Installing — ravoQT will be right back.",
    falhou: `Could not update. Try again later, or download from ${lojaEn}/ravoqt.`,
  },
};

/**
 * English when the tag begins with "en" (any case); Portuguese otherwise, also with no tag.
 * With the host window's `plataforma` "linux", the record that names Linux's things; any
 * other platform, or none (an ordinary browser), gets the texts as they are.
 */
export function escolherTextos(idioma?: string | null, plataforma?: string | null): Textos {
  const ingles = typeof idioma === "string" && idioma.toLowerCase().startsWith("en");
  if (plataforma === "linux") return ingles ? enLinux : ptLinux;
  return ingles ? en : pt;
}

/** The update notice's own rule: Portuguese only for "pt…" tags, English for everything else. */
export function escolherTextosAtualizacao(idioma?: string | null): TextosAtualizacao {
  return typeof idioma === "string" && idioma.toLowerCase().startsWith("pt")
    ? textosAtualizacao.pt
    : textosAtualizacao.en;
}
