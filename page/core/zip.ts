// A small ZIP container: a writer that stores members uncompressed, and a reader
// that lists the members from the central directory and extracts one only when asked.
import { comoUint8Array, type BytesEntrada } from "./bytes";
import { inflarTudo } from "./inflar";
import { ErroLimite, limites } from "./limites";

/** One member handed to the writer. */
export interface MembroZip {
  nome: string;
  dados: BytesEntrada;
}

/**
 * Extraction of one member, deferred until it is called. `partes` yields the same bytes
 * in pieces as they are inflated, for readers that never need the member whole.
 */
export type ExtracaoZip = (() => Promise<Uint8Array>) & {
  partes: () => AsyncGenerator<Uint8Array>;
  /** The member's size in the archive, as its central directory gives it. */
  comprimido: number;
};

/** The members of an archive by name; each is also a property of the map under its name. */
export type MembrosZip = Map<string, ExtracaoZip> & { readonly [nome: string]: unknown };

const POLINOMIO = 0xedb88320;

/** The 256-entry CRC-32 table of ZIP, built once. */
export const tabelaCrc: Uint32Array = (() => {
  const tabela = new Uint32Array(256);
  for (let t = 0; t < 256; t++) {
    let c = t;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ POLINOMIO : c >>> 1;
    tabela[t] = c;
  }
  return tabela;
})();

// Fifteen more tables derived from the first let the CRC take sixteen bytes per step
// ("slicing by sixteen"); the result is the same as byte by byte.
const tabelas16: Uint32Array = (() => {
  const tabelas = new Uint32Array(256 * 16);
  tabelas.set(tabelaCrc);
  for (let t = 0; t < 256; t++) {
    let c = tabelaCrc[t];
    for (let k = 1; k < 16; k++) {
      c = tabelaCrc[c & 0xff] ^ (c >>> 8);
      tabelas[k * 256 + t] = c;
    }
  }
  return tabelas;
})();

/** The standard CRC-32 of ZIP, as an unsigned 32-bit number. */
export function calcularCrc32(bytes: BytesEntrada): number {
  const dados = comoUint8Array(bytes);
  const t = tabelas16;
  let c = 0xffffffff;
  let i = 0;
  const fimDezasseis = dados.length - (dados.length % 16);
  for (; i < fimDezasseis; i += 16) {
    const a = c ^ (dados[i] | (dados[i + 1] << 8) | (dados[i + 2] << 16) | (dados[i + 3] << 24));
    c =
      t[3840 + (a & 0xff)] ^
      t[3584 + ((a >>> 8) & 0xff)] ^
      t[3328 + ((a >>> 16) & 0xff)] ^
      t[3072 + (a >>> 24)] ^
      t[2816 + dados[i + 4]] ^
      t[2560 + dados[i + 5]] ^
      t[2304 + dados[i + 6]] ^
      t[2048 + dados[i + 7]] ^
      t[1792 + dados[i + 8]] ^
      t[1536 + dados[i + 9]] ^
      t[1280 + dados[i + 10]] ^
      t[1024 + dados[i + 11]] ^
      t[768 + dados[i + 12]] ^
      t[512 + dados[i + 13]] ^
      t[256 + dados[i + 14]] ^
      t[dados[i + 15]];
  }
  for (; i < dados.length; i++) c = t[(c ^ dados[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const ASSINATURA_LOCAL = 0x04034b50;
const ASSINATURA_CENTRAL = 0x02014b50;
const ASSINATURA_FIM = 0x06054b50;
const VERSAO = 20;
const NOME_UTF8 = 0x0800;
/** The compression method of a deflated member (0: stored). */
const DEFLATE = 8;
/** 1 January 1980 in MS-DOS date form; the time field stays 0 (midnight). */
const DATA_DOS = 33;
const LOCAL = 30;
const CENTRAL = 46;
const FIM = 22;
const MAIOR_COMENTARIO = 65535;

const codificador = new TextEncoder();

/** The largest count, name length and size or offset the written records can hold. */
const MAIOR_16 = 0xffff;
const MAIOR_32 = 0xffffffff;

/**
 * A member written straight into the archive, after the others: one too large to be built
 * apart and then copied in.
 */
export interface MembroEscrito {
  nome: string;
  /** The most bytes `escrever` writes. */
  maximo: number;
  /** Writes the member's bytes at the start of `destino` and answers how many it wrote. */
  escrever(destino: Uint8Array): number;
}

/**
 * A member ready to be laid out: its name and data as bytes, the data's checksum and its size
 * once inflated. The writer only stores (`pecaZip`); the fuzz targets also lay out members they
 * deflated themselves, and archives made from pieces kept from case to case.
 */
export interface PecaZip {
  nome: Uint8Array;
  dados: Uint8Array;
  crc: number;
  /** The size of the data once inflated. */
  tamanho: number;
  deflacionado: boolean;
}

/** A member stored as it is. */
export function pecaZip(nome: string, dados: BytesEntrada): PecaZip {
  const bytes = comoUint8Array(dados);
  return {
    nome: codificador.encode(nome),
    dados: bytes,
    crc: calcularCrc32(bytes),
    tamanho: bytes.length,
    deflacionado: false,
  };
}

/**
 * The bytes of an archive holding the members, in order, stored uncompressed; `ultimo`, when
 * given, is written last, in place. Members that the records cannot describe (more than
 * 65 535 of them, a name over 65 535 bytes, sizes or offsets from 4 GiB on) are refused with a
 * RangeError rather than written wrapped around.
 */
export function escreverZip(entrada: readonly MembroZip[], ultimo?: MembroEscrito): Uint8Array {
  return montarZip(
    entrada.map((m) => pecaZip(m.nome, m.dados)),
    ultimo,
  );
}

/** What a local and a central record say of one member. */
interface Registo {
  nome: Uint8Array;
  crc: number;
  /** Its bytes in the archive. */
  comprimido: number;
  tamanho: number;
  deflacionado: boolean;
}

/** The fields the local and the central record share, flags to name length, from `o`. */
function camposComuns(vista: DataView, o: number, r: Registo): void {
  vista.setUint16(o, NOME_UTF8, true);
  vista.setUint16(o + 2, r.deflacionado ? DEFLATE : 0, true);
  vista.setUint16(o + 4, 0, true);
  vista.setUint16(o + 6, DATA_DOS, true);
  vista.setUint32(o + 8, r.crc, true);
  vista.setUint32(o + 12, r.comprimido, true);
  vista.setUint32(o + 16, r.tamanho, true);
  vista.setUint16(o + 20, r.nome.length, true);
}

/**
 * The archive of the pieces, in order, and of `ultimo` after them, written in place; refused
 * as `escreverZip` says. Pieces made once can be laid out again and again: only a new piece
 * costs its checksum.
 */
export function montarZip(pecas: readonly PecaZip[], ultimo?: MembroEscrito): Uint8Array {
  const nomeUltimo = ultimo ? codificador.encode(ultimo.nome) : null;
  const total = pecas.length + (ultimo ? 1 : 0);
  let tamanhoLocais = 0;
  let tamanhoCentral = 0;
  if (total > MAIOR_16) throw new RangeError("zip: more than 65535 members");
  const contar = (nome: Uint8Array, tamanho: number) => {
    if (nome.length > MAIOR_16) throw new RangeError("zip: a member name over 65535 bytes");
    // A member's header must start below 4 GiB, and so must the central directory.
    if (tamanhoLocais > MAIOR_32 || tamanho > MAIOR_32)
      throw new RangeError("zip: archive over 4 GiB");
    tamanhoLocais += LOCAL + nome.length + tamanho;
    tamanhoCentral += CENTRAL + nome.length;
  };
  for (const p of pecas) {
    if (p.tamanho > MAIOR_32) throw new RangeError("zip: archive over 4 GiB");
    contar(p.nome, p.dados.length);
  }
  if (ultimo && nomeUltimo) contar(nomeUltimo, ultimo.maximo);
  if (tamanhoLocais > MAIOR_32 || tamanhoCentral > MAIOR_32)
    throw new RangeError("zip: archive over 4 GiB");
  const saida = new Uint8Array(tamanhoLocais + tamanhoCentral + FIM);
  const vista = new DataView(saida.buffer);
  const registos: (Registo & { desvio: number })[] = [];
  let p = 0;
  const local = (r: Registo) => {
    registos.push({ ...r, desvio: p });
    vista.setUint32(p, ASSINATURA_LOCAL, true);
    vista.setUint16(p + 4, VERSAO, true);
    camposComuns(vista, p + 6, r);
    vista.setUint16(p + 28, 0, true);
    saida.set(r.nome, p + LOCAL);
    p += LOCAL + r.nome.length + r.comprimido;
  };
  for (const peca of pecas) {
    saida.set(peca.dados, p + LOCAL + peca.nome.length);
    local({ ...peca, comprimido: peca.dados.length });
  }
  if (ultimo && nomeUltimo) {
    const inicio = p + LOCAL + nomeUltimo.length;
    const escritos = ultimo.escrever(saida.subarray(inicio, inicio + ultimo.maximo));
    if (!(escritos >= 0 && escritos <= ultimo.maximo))
      throw new RangeError("zip: a member written past its room");
    const crc = calcularCrc32(saida.subarray(inicio, inicio + escritos));
    local({ nome: nomeUltimo, crc, comprimido: escritos, tamanho: escritos, deflacionado: false });
  }
  const inicioCentral = p;
  // The directory takes the room the last member left unused: whatever it holds goes, since
  // the records count on the bytes they do not set being zero.
  if (ultimo) saida.fill(0, p);
  for (const r of registos) {
    vista.setUint32(p, ASSINATURA_CENTRAL, true);
    vista.setUint16(p + 4, VERSAO, true);
    vista.setUint16(p + 6, VERSAO, true);
    camposComuns(vista, p + 8, r);
    // Extra and comment lengths, disk, attributes: all zero, as the buffer starts.
    vista.setUint32(p + 42, r.desvio, true);
    saida.set(r.nome, p + CENTRAL);
    p += CENTRAL + r.nome.length;
  }
  vista.setUint32(p, ASSINATURA_FIM, true);
  vista.setUint16(p + 8, total, true);
  vista.setUint16(p + 10, total, true);
  vista.setUint32(p + 12, p - inicioCentral, true);
  vista.setUint32(p + 16, inicioCentral, true);
  return p + FIM === saida.length ? saida : saida.subarray(0, p + FIM);
}

const descodificador = new TextDecoder("utf-8");

/** Raises the out-of-range error of a record that runs past the end of the input. */
function foraDosLimites(): never {
  throw new RangeError("Offset is outside the bounds of the DataView");
}

/** Inflated bytes so far, shared by every extraction from one archive. */
interface Contagem {
  total: number;
}

/**
 * Counts a piece out of a member against the bounds: the member's own size, the archive's
 * total, and the ratio to the member's compressed size once the member is large.
 */
function contar(contagem: Contagem, membro: number, comprimido: number): void {
  if (membro > limites.bytesMembro || contagem.total > limites.bytesArquivo)
    throw new ErroLimite("descompactado", limites.bytesArquivo);
  if (membro > limites.razaoDesde && membro > limites.razao * comprimido)
    throw new ErroLimite("descompactado", limites.bytesArquivo);
}

/** Inflated pieces asked for ahead of the one being read. */
const PEDIDOS_ADIANTADOS = 4;

/** Compressed input handed to the decompressor at a time: a bound on what one step inflates. */
const PEDACO_COMPRIMIDO = 16 * 1024;

/**
 * Inflates raw DEFLATE data with the engine's own decompressor, piece by piece, counting
 * against the bounds as it goes. The compressed data goes in in small pieces, each only
 * once the previous output was taken, so a bomb is stopped after a few megabytes of output
 * rather than after the engine inflated all of it.
 */
async function* inflarPorPartes(dados: Uint8Array, contagem: Contagem): AsyncGenerator<Uint8Array> {
  const fluxo = new DecompressionStream("deflate-raw");
  const escritor = fluxo.writable.getWriter();
  const leitor = fluxo.readable.getReader();
  let parado = false;
  // Errors surface on the readable side; the feeding only stops when the reading does.
  void (async () => {
    for (let p = 0; p < dados.length; p += PEDACO_COMPRIMIDO) {
      await escritor.ready;
      if (parado) return;
      escritor
        .write(dados.subarray(p, p + PEDACO_COMPRIMIDO) as Uint8Array<ArrayBuffer>)
        .catch(() => undefined);
    }
    await escritor.close();
  })().catch(() => undefined);
  let membro = 0;
  // The next pieces are asked for before this one is handed out, so the engine inflates them
  // (off the main thread where it can) while the reader works on this one.
  const pedidos: Promise<ReadableStreamReadResult<Uint8Array>>[] = [];
  for (let k = 0; k < PEDIDOS_ADIANTADOS; k++) pedidos.push(leitor.read());
  try {
    for (;;) {
      const { done, value } = await pedidos.shift()!;
      if (done) return;
      membro += value.length;
      contagem.total += value.length;
      contar(contagem, membro, dados.length);
      pedidos.push(leitor.read());
      yield value;
    }
  } finally {
    parado = true;
    // Pieces asked for and never taken: their failure, if any, is nobody's.
    for (const pedido of pedidos) pedido.catch(() => undefined);
    leitor.cancel().catch(() => undefined);
  }
}

/** Joins pieces into one array (gathering by hand is several times faster than a Response). */
async function juntar(partes: AsyncGenerator<Uint8Array>): Promise<Uint8Array> {
  const lista: Uint8Array[] = [];
  let total = 0;
  for await (const parte of partes) {
    lista.push(parte);
    total += parte.length;
  }
  if (lista.length === 1) return lista[0];
  const resultado = new Uint8Array(total);
  let p = 0;
  for (const parte of lista) {
    resultado.set(parte, p);
    p += parte.length;
  }
  return resultado;
}

/**
 * Lists an archive's members: a map from member name to its deferred extraction.
 * Fails with "zip" when there is no end of central directory record, and with `ErroLimite`
 * for more members than the bound; an extraction fails with `ErroLimite` once what it
 * inflates, alone or with the archive's other extractions, goes past the bounds.
 */
export function lerZip(entrada: BytesEntrada): MembrosZip {
  const bytes = comoUint8Array(entrada);
  const vista = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const limite = Math.max(0, bytes.length - (FIM + MAIOR_COMENTARIO));
  let fim = -1;
  for (let p = bytes.length - FIM; p >= limite; p--) {
    if (vista.getUint32(p, true) === ASSINATURA_FIM) {
      fim = p;
      break;
    }
  }
  if (fim < 0) throw new Error("zip");
  const total = vista.getUint16(fim + 10, true);
  if (total > limites.membros) throw new ErroLimite("membros", limites.membros);
  let p = vista.getUint32(fim + 16, true);
  const membros = new Map<string, ExtracaoZip>() as MembrosZip;
  const contagem: Contagem = { total: 0 };
  for (let i = 0; i < total; i++) {
    if (p + CENTRAL > bytes.length) foraDosLimites();
    const metodo = vista.getUint16(p + 10, true);
    const comprimido = vista.getUint32(p + 20, true);
    const tamanhoNome = vista.getUint16(p + 28, true);
    const tamanhoExtra = vista.getUint16(p + 30, true);
    const tamanhoComentario = vista.getUint16(p + 32, true);
    const local = vista.getUint32(p + 42, true);
    if (p + CENTRAL + tamanhoNome > bytes.length) foraDosLimites();
    const nome = descodificador.decode(bytes.subarray(p + CENTRAL, p + CENTRAL + tamanhoNome));
    membros.set(nome, extracao(bytes, vista, local, comprimido, metodo, contagem));
    p += CENTRAL + tamanhoNome + tamanhoExtra + tamanhoComentario;
  }
  // Each member is also reachable as a property of the map (`membros["xl/workbook.xml"]`),
  // except a name that would hide one of the map's own operations.
  for (const [nome, extrair] of membros) {
    if (!(nome in membros))
      Object.defineProperty(membros, nome, { value: extrair, enumerable: true });
  }
  return membros;
}

/** Where a member's data lies in the input: from its local header, for the central size. */
function dadosDoMembro(
  bytes: Uint8Array,
  vista: DataView,
  local: number,
  comprimido: number,
): Uint8Array {
  if (local + LOCAL > bytes.length) foraDosLimites();
  const inicio =
    local + LOCAL + vista.getUint16(local + 26, true) + vista.getUint16(local + 28, true);
  if (inicio > bytes.length) foraDosLimites();
  return bytes.subarray(inicio, Math.min(bytes.length, inicio + comprimido));
}

/** Pieces of a stored member handed out at a time, so a reader's text stays small. */
const PEDACO_GUARDADO = 1 << 20;

/** Deflated members stored in at most this many bytes are inflated at once, by our own code. */
const PEQUENO = 64 * 1024;

/** A small deflated member inflated at once, counted against the bounds as a whole. */
function inflarPequeno(dados: Uint8Array, contagem: Contagem): Uint8Array {
  const recusar = (): never => {
    throw new ErroLimite("descompactado", limites.bytesArquivo);
  };
  const maximo = Math.max(0, Math.min(limites.bytesMembro, limites.bytesArquivo - contagem.total));
  const saida = inflarTudo(dados, maximo, recusar);
  contagem.total += saida.length;
  contar(contagem, saida.length, dados.length);
  return saida;
}

function extracao(
  bytes: Uint8Array,
  vista: DataView,
  local: number,
  comprimido: number,
  metodo: number,
  contagem: Contagem,
): ExtracaoZip {
  const pequeno = metodo === DEFLATE && comprimido <= PEQUENO;
  async function* partes(): AsyncGenerator<Uint8Array> {
    const dados = dadosDoMembro(bytes, vista, local, comprimido);
    if (pequeno) {
      yield inflarPequeno(dados, contagem);
      return;
    }
    if (metodo !== 0) {
      yield* inflarPorPartes(dados, contagem);
      return;
    }
    for (let p = 0; p < dados.length; p += PEDACO_GUARDADO)
      yield dados.subarray(p, p + PEDACO_GUARDADO);
  }
  const extrair = async () => {
    const dados = dadosDoMembro(bytes, vista, local, comprimido);
    if (pequeno) return inflarPequeno(dados, contagem);
    return metodo === 0 ? dados : juntar(inflarPorPartes(dados, contagem));
  };
  return Object.assign(extrair, { partes, comprimido });
}
