// The references of XML character data and attribute values: the five predefined entities
// and character references. Any other reference is a fault of the document.

import { deUnidades } from "./textoUtf8";

const PREDEFINIDAS: Record<string, string> = { lt: "<", gt: ">", amp: "&", quot: '"', apos: "'" };

function caracterValido(c: number): boolean {
  return (
    c === 9 ||
    c === 10 ||
    c === 13 ||
    (c >= 0x20 && c <= 0xd7ff) ||
    (c >= 0xe000 && c <= 0xfffd) ||
    (c >= 0x10000 && c <= 0x10ffff)
  );
}

/** Resolves the predefined entities and character references; null on any other. */
export function resolverEntidades(texto: string): string | null {
  let amp = texto.indexOf("&");
  if (amp < 0) return texto;
  // Joined from a list, so the text is one flat string, not a chain of pieces kept apart.
  const partes: string[] = [];
  let desde = 0;
  while (amp >= 0) {
    let fim = amp + 1;
    for (; fim < texto.length; fim++) {
      const c = texto.charCodeAt(fim);
      if (c === 59 /* ; */ || c === 38 /* & */) break;
    }
    if (fim >= texto.length || texto.charCodeAt(fim) !== 59) return null;
    const valor = valorReferencia(texto, amp + 1, fim);
    if (valor === null) return null;
    partes.push(texto.slice(desde, amp), valor);
    desde = fim + 1;
    amp = texto.indexOf("&", desde);
  }
  partes.push(texto.slice(desde));
  return partes.join("");
}

/** The text of the reference whose name is `texto[inicio, fim)`, or null. */
function valorReferencia(texto: string, inicio: number, fim: number): string | null {
  if (texto.charCodeAt(inicio) !== 35 /* # */) {
    // Only the five names of its own: "constructor" is no entity.
    const nome = texto.slice(inicio, fim);
    return Object.hasOwn(PREDEFINIDAS, nome) ? PREDEFINIDAS[nome] : null;
  }
  const hexa = texto.charCodeAt(inicio + 1) === 120; /* x */
  const primeiro = inicio + (hexa ? 2 : 1);
  if (primeiro >= fim) return null;
  let codigo = 0;
  for (let p = primeiro; p < fim; p++) {
    const c = texto.charCodeAt(p);
    let digito: number;
    if (c >= 48 && c <= 57) digito = c - 48;
    else if (hexa && c >= 65 && c <= 70) digito = c - 55;
    else if (hexa && c >= 97 && c <= 102) digito = c - 87;
    else return null;
    // Past the last code point nothing can bring it back: no need to count further.
    if (codigo <= 0x10ffff) codigo = codigo * (hexa ? 16 : 10) + digito;
  }
  return caracterValido(codigo) ? String.fromCodePoint(codigo) : null;
}

/** The most code units `resolverEntidadesBytes` makes a text of. */
const MAX_UNIDADES = 16;
const unidades = new Uint16Array(MAX_UNIDADES + 1);

/** The code point of the predefined entity named by the ASCII bytes b[inicio, fim), or -1. */
function predefinidaBytes(b: Uint8Array, inicio: number, fim: number): number {
  let nome = "";
  for (let p = inicio; p < fim && nome.length < 4; p++) nome += String.fromCharCode(b[p]);
  return fim - inicio <= 4 && Object.hasOwn(PREDEFINIDAS, nome)
    ? PREDEFINIDAS[nome].charCodeAt(0)
    : -1;
}

/** The code point of the reference named by the bytes b[inicio, fim), as `valorReferencia`. */
function codigoReferenciaBytes(b: Uint8Array, inicio: number, fim: number): number {
  if (b[inicio] !== 35 /* # */) return predefinidaBytes(b, inicio, fim);
  const hexa = b[inicio + 1] === 120; /* x */
  const primeiro = inicio + (hexa ? 2 : 1);
  if (primeiro >= fim) return -1;
  let codigo = 0;
  for (let p = primeiro; p < fim; p++) {
    const c = b[p];
    let digito: number;
    if (c >= 48 && c <= 57) digito = c - 48;
    else if (hexa && c >= 65 && c <= 70) digito = c - 55;
    else if (hexa && c >= 97 && c <= 102) digito = c - 87;
    else return -1;
    if (codigo <= 0x10ffff) codigo = codigo * (hexa ? 16 : 10) + digito;
  }
  return caracterValido(codigo) ? codigo : -1;
}

/**
 * The text of the ASCII bytes b[a, e) with its references resolved, as `resolverEntidades`
 * resolves the same text, made in one piece without the pieces between references; null on a
 * reference that is none. Undefined when the bytes are not all ASCII or the text would be
 * longer than a few characters: the decoded text is resolved then.
 */
export function resolverEntidadesBytes(
  b: Uint8Array,
  a: number,
  e: number,
): string | null | undefined {
  const u = unidades;
  let k = 0;
  let i = a;
  while (i < e) {
    if (k >= MAX_UNIDADES) return undefined;
    const c = b[i];
    if (c >= 0x80) return undefined;
    if (c !== 38 /* & */) {
      u[k++] = c;
      i++;
      continue;
    }
    let fim = i + 1;
    while (fim < e && b[fim] !== 59 /* ; */ && b[fim] !== 38) fim++;
    if (fim >= e || b[fim] !== 59) return null;
    const codigo = codigoReferenciaBytes(b, i + 1, fim);
    if (codigo < 0) return null;
    if (codigo < 0x10000) u[k++] = codigo;
    else {
      u[k++] = 0xd800 | ((codigo - 0x10000) >> 10);
      u[k++] = 0xdc00 | ((codigo - 0x10000) & 0x3ff);
    }
    i = fim + 1;
  }
  return k > MAX_UNIDADES ? undefined : deUnidades(u, k);
}
