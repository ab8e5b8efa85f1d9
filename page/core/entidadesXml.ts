// The references of XML character data and attribute values: the five predefined entities
// and character references. Any other reference is a fault of the document.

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
