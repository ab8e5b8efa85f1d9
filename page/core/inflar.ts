// Raw DEFLATE (RFC 1951) inflated at once, for the small members of an archive. The engine's
// decompressor costs a round through its streams for every member however small, several
// times what a small member takes to inflate here; large members still go through it.

const ORDEM_COMPRIMENTOS = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
const BASE_COMPRIMENTO = [
  3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131,
  163, 195, 227, 258,
];
const EXTRA_COMPRIMENTO = [
  0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
];
const BASE_DISTANCIA = [
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
  3073, 4097, 6145, 8193, 12289, 16385, 24577,
];
const EXTRA_DISTANCIA = [
  0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13,
];

/** Data that is not valid DEFLATE, as the engine's decompressor reports it. */
function invalido(): never {
  throw new TypeError("inflate: invalid deflate data");
}

/**
 * A Huffman code as a lookup table indexed by the next `bits` input bits (first bit lowest):
 * each entry is symbol × 16 + the code's length, 0 where no code begins.
 */
interface Codigo {
  tabela: Int32Array;
  bits: number;
}

function construir(comprimentos: ArrayLike<number>, inicio: number, n: number): Codigo {
  const contagem = new Int32Array(16);
  let bits = 0;
  for (let s = 0; s < n; s++) {
    const c = comprimentos[inicio + s];
    contagem[c]++;
    if (c > bits) bits = c;
  }
  contagem[0] = 0;
  // More codes of a length than the lengths before leave room for: not a prefix code.
  let sobra = 1;
  for (let c = 1; c <= 15; c++) {
    sobra = (sobra << 1) - contagem[c];
    if (sobra < 0) invalido();
  }
  const proximo = new Int32Array(16);
  for (let c = 1, codigo = 0; c <= 15; c++) {
    codigo = (codigo + contagem[c - 1]) << 1;
    proximo[c] = codigo;
  }
  const tabela = new Int32Array(1 << bits);
  for (let s = 0; s < n; s++) {
    const c = comprimentos[inicio + s];
    if (c === 0) continue;
    let codigo = proximo[c]++;
    let invertido = 0;
    for (let k = 0; k < c; k++) {
      invertido = (invertido << 1) | (codigo & 1);
      codigo >>= 1;
    }
    for (let i = invertido; i < tabela.length; i += 1 << c) tabela[i] = (s << 4) | c;
  }
  return { tabela, bits };
}

const FIXO_LITERAIS = (() => {
  const c = new Uint8Array(288);
  c.fill(8, 0, 144);
  c.fill(9, 144, 256);
  c.fill(7, 256, 280);
  c.fill(8, 280, 288);
  return construir(c, 0, 288);
})();
const FIXO_DISTANCIAS = construir(new Uint8Array(30).fill(5), 0, 30);

/**
 * Inflates raw DEFLATE data whole. Fails with a TypeError on data that is not valid DEFLATE
 * (cut short, a bad block, a distance before the start), and with `excesso` once the output
 * would pass `maximo` bytes. Bytes after the last block are left alone, as zlib leaves them.
 */
export function inflarTudo(dados: Uint8Array, maximo: number, excesso: () => never): Uint8Array {
  let saida = new Uint8Array(Math.min(maximo, Math.max(1024, dados.length * 4)));
  let n = 0;
  let p = 0;
  let acumulado = 0;
  let contados = 0;

  const precisar = (bits: number) => {
    while (contados < bits) {
      if (p >= dados.length) invalido();
      acumulado |= dados[p++] << contados;
      contados += 8;
    }
  };
  const ler = (bits: number): number => {
    if (bits === 0) return 0;
    precisar(bits);
    const valor = acumulado & ((1 << bits) - 1);
    acumulado >>>= bits;
    contados -= bits;
    return valor;
  };
  const simbolo = (codigo: Codigo): number => {
    // The last code of the data may be shorter than the table's width: look at what is there.
    while (contados < codigo.bits && p < dados.length) {
      acumulado |= dados[p++] << contados;
      contados += 8;
    }
    const entrada = codigo.tabela[acumulado & ((1 << codigo.bits) - 1)];
    const comprimento = entrada & 15;
    if (comprimento === 0 || comprimento > contados) invalido();
    acumulado >>>= comprimento;
    contados -= comprimento;
    return entrada >> 4;
  };
  const caber = (mais: number) => {
    if (n + mais <= saida.length) return;
    if (n + mais > maximo) excesso();
    const maior = new Uint8Array(Math.min(maximo, Math.max(saida.length * 2, n + mais)));
    maior.set(saida.subarray(0, n));
    saida = maior;
  };
  const comprimentosDinamicos = new Uint8Array(320);

  for (let ultimo = 0; !ultimo;) {
    ultimo = ler(1);
    const tipo = ler(2);
    if (tipo === 0) {
      // A stored block starts at the next byte: the bits held that make no whole byte go.
      acumulado = 0;
      p -= contados >> 3;
      contados = 0;
      if (p + 4 > dados.length) invalido();
      const tamanho = dados[p] | (dados[p + 1] << 8);
      if ((tamanho ^ (dados[p + 2] | (dados[p + 3] << 8))) !== 0xffff) invalido();
      p += 4;
      if (p + tamanho > dados.length) invalido();
      caber(tamanho);
      saida.set(dados.subarray(p, p + tamanho), n);
      n += tamanho;
      p += tamanho;
      continue;
    }
    let literais: Codigo;
    let distancias: Codigo;
    if (tipo === 1) {
      literais = FIXO_LITERAIS;
      distancias = FIXO_DISTANCIAS;
    } else if (tipo === 2) {
      const nLiterais = ler(5) + 257;
      const nDistancias = ler(5) + 1;
      const nComprimentos = ler(4) + 4;
      if (nLiterais > 286 || nDistancias > 30) invalido();
      const deComprimentos = new Uint8Array(19);
      for (let k = 0; k < nComprimentos; k++) deComprimentos[ORDEM_COMPRIMENTOS[k]] = ler(3);
      const codigoComprimentos = construir(deComprimentos, 0, 19);
      const total = nLiterais + nDistancias;
      comprimentosDinamicos.fill(0);
      for (let k = 0; k < total;) {
        const s = simbolo(codigoComprimentos);
        if (s < 16) {
          comprimentosDinamicos[k++] = s;
          continue;
        }
        let repetir: number;
        let valor = 0;
        if (s === 16) {
          if (k === 0) invalido();
          valor = comprimentosDinamicos[k - 1];
          repetir = 3 + ler(2);
        } else if (s === 17) repetir = 3 + ler(3);
        else repetir = 11 + ler(7);
        if (k + repetir > total) invalido();
        comprimentosDinamicos.fill(valor, k, k + repetir);
        k += repetir;
      }
      // A block must be able to end.
      if (comprimentosDinamicos[256] === 0) invalido();
      literais = construir(comprimentosDinamicos, 0, nLiterais);
      distancias = construir(comprimentosDinamicos, nLiterais, nDistancias);
    } else {
      invalido();
    }
    for (;;) {
      const s = simbolo(literais);
      if (s < 256) {
        caber(1);
        saida[n++] = s;
      } else if (s === 256) {
        break;
      } else {
        const i = s - 257;
        if (i >= 29) invalido();
        const comprimento = BASE_COMPRIMENTO[i] + ler(EXTRA_COMPRIMENTO[i]);
        const d = simbolo(distancias);
        if (d >= 30) invalido();
        const distancia = BASE_DISTANCIA[d] + ler(EXTRA_DISTANCIA[d]);
        if (distancia > n) invalido();
        caber(comprimento);
        for (let k = 0; k < comprimento; k++, n++) saida[n] = saida[n - distancia];
      }
    }
  }
  // What follows the last block is not looked at, as zlib does.
  return saida.subarray(0, n);
}
