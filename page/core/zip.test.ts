import { deflateRawSync } from "node:zlib";
import fc from "fast-check";
import { afterAll, describe, expect, it } from "vitest";
import { executar, pastaTemporaria, python } from "./amostras/externos";
import { escreverXlsx } from "./exportacao";
import { lerXlsx } from "./importacao";
import { calcularCrc32, escreverZip, lerZip, montarZip, pecaZip, type MembroZip } from "./zip";

const utf8 = (texto: string) => new TextEncoder().encode(texto);
const texto = (bytes: Uint8Array) => new TextDecoder().decode(bytes);
const pasta = pastaTemporaria();
afterAll(() => pasta.apagar());

async function conteudos(bytes: Uint8Array | ArrayBuffer): Promise<Record<string, string>> {
  const resultado: Record<string, string> = {};
  for (const [nome, extrair] of lerZip(bytes)) resultado[nome] = texto(await extrair());
  return resultado;
}

describe("calcularCrc32", () => {
  it.each([
    ["", 0],
    ["123456789", 0xcbf43926],
    ["The quick brown fox jumps over the lazy dog", 0x414fa339],
  ])("%j", (entrada, crc) => {
    expect(calcularCrc32(utf8(entrada))).toBe(crc);
  });
});

describe("escreverZip", () => {
  it("writes only the 22-byte end record for no members", () => {
    expect(Array.from(escreverZip([]))).toEqual([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]);
  });

  it("marks a non-ASCII name as UTF-8 and writes its bytes in both headers", () => {
    const nome = utf8("relatório/ação.txt");
    const zip = escreverZip([{ nome: "relatório/ação.txt", dados: utf8("abc") }]);
    expect(zip.length).toBe(30 + 46 + 22 + 2 * nome.length + 3);
    const vista = new DataView(zip.buffer);
    const central = 30 + nome.length + 3;
    expect(vista.getUint16(6, true)).toBe(0x0800);
    expect(vista.getUint16(central + 8, true)).toBe(0x0800);
    expect(zip.subarray(30, 30 + nome.length)).toEqual(nome);
    expect(zip.subarray(central + 46, central + 46 + nome.length)).toEqual(nome);
    expect(vista.getUint32(zip.length - 6, true)).toBe(central);
  });

  it("writes archives that zipfile and unzip accept: names, contents, CRCs, 1 January 1980", () => {
    const membros = [
      { nome: "[Content_Types].xml", dados: utf8("<a/>") },
      { nome: "pasta/ção €.txt", dados: utf8("olá\n".repeat(1000)) },
      { nome: "vazio", dados: new Uint8Array(0) },
    ] satisfies MembroZip[];
    pasta.escrever("escrito.zip", escreverZip(membros));
    const relatorio = JSON.parse(
      python(
        `import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({"teste": z.testzip(), "membros": [[i.filename, i.date_time, i.flag_bits, i.compress_type,
  z.read(i).decode()] for i in z.infolist()]}))`,
        pasta.em("escrito.zip"),
      ),
    );
    expect(relatorio.teste).toBeNull();
    expect(relatorio.membros).toEqual(
      membros.map((m) => [m.nome, [1980, 1, 1, 0, 0, 0], 0x0800, 0, texto(m.dados)]),
    );
    expect(executar("unzip", ["-tq", pasta.em("escrito.zip")])).toMatch(/No errors detected/);
  });
});

describe("montarZip", () => {
  it("lays out a deflated piece beside a stored one, as zipfile and the reader read them", async () => {
    const longo = utf8("célula;".repeat(500));
    const guardada = pecaZip("b.txt", utf8("guardado"));
    const peca = pecaZip("a.txt", longo);
    const deflacionada = {
      ...peca,
      dados: new Uint8Array(deflateRawSync(longo)),
      deflacionado: true,
    };
    const zip = montarZip([deflacionada, guardada]);
    pasta.escrever("montado.zip", zip);
    const relatorio = JSON.parse(
      python(
        `import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({"teste": z.testzip(), "membros": [[i.filename, i.compress_type, i.file_size,
  i.compress_size] for i in z.infolist()]}))`,
        pasta.em("montado.zip"),
      ),
    );
    expect(relatorio).toEqual({
      teste: null,
      membros: [
        ["a.txt", 8, longo.length, deflacionada.dados.length],
        ["b.txt", 0, 8, 8],
      ],
    });
    expect(await conteudos(zip)).toEqual({ "a.txt": texto(longo), "b.txt": "guardado" });
  });
});

describe("escreverZip with a last member written in place", () => {
  const antes: MembroZip[] = [
    { nome: "a.txt", dados: utf8("primeiro") },
    { nome: "pasta/b.xml", dados: utf8("<b/>") },
  ];
  const ultimo = utf8("o último, escrito no seu lugar");

  it.each([
    ["fills its room exactly", ultimo.length],
    ["leaves room unused, with bytes of its own in it", ultimo.length + 100],
  ])("gives the archive of the same member handed in whole when it %s", (_caso, maximo) => {
    const escrito = escreverZip(antes, {
      nome: "c/último.bin",
      maximo,
      escrever(destino) {
        destino.fill(0xee);
        destino.set(ultimo);
        return ultimo.length;
      },
    });
    expect(escrito).toEqual(escreverZip([...antes, { nome: "c/último.bin", dados: ultimo }]));
  });

  it("refuses a writing that claims more than its room", () => {
    expect(() =>
      escreverZip(antes, { nome: "c", maximo: 4, escrever: (destino) => destino.length + 1 }),
    ).toThrow(RangeError);
  });
});

describe("lerZip on archives written by other tools", () => {
  it("reads deflated and stored members written by zip, with an archive comment", async () => {
    pasta.escrever("grande.txt", "linha de texto\n".repeat(5000));
    pasta.escrever("pequeno.txt", "x");
    executar(
      "sh",
      ["-c", "echo 'um comentário' | zip -q -z feito.zip grande.txt pequeno.txt"],
      pasta.caminho,
    );
    const lidos = await conteudos(pasta.ler("feito.zip"));
    expect(lidos).toEqual({ "grande.txt": "linha de texto\n".repeat(5000), "pequeno.txt": "x" });
  });

  it("reads members written by zipfile with data descriptors", async () => {
    const bandeiras = python(
      `import sys, zipfile
class SoEscrita:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): pass
with open(sys.argv[1], "wb") as f:
    with zipfile.ZipFile(SoEscrita(f), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.xml", "<a>" + "ç" * 3000 + "</a>")
        z.writestr("b.txt", "b")
print(",".join(str(i.flag_bits & 8) for i in zipfile.ZipFile(sys.argv[1]).infolist()))`,
      pasta.em("descritor.zip"),
    );
    expect(bandeiras.trim()).toBe("8,8");
    expect(await conteudos(pasta.ler("descritor.zip"))).toEqual({
      "a.xml": "<a>" + "ç".repeat(3000) + "</a>",
      "b.txt": "b",
    });
  });

  const comComentario = (comentario: string) =>
    python(
      `import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("m.txt", "conteúdo")
    z.comment = bytes.fromhex(sys.argv[2])`,
      pasta.em("comentario.zip"),
      Buffer.from(comentario, "latin1").toString("hex"),
    );

  it("finds the end record behind a comment of 65 535 bytes", async () => {
    comComentario("PK\x05".repeat(21845));
    expect(await conteudos(pasta.ler("comentario.zip"))).toEqual({ "m.txt": "conteúdo" });
  });

  it("takes the end signature nearest the end, even inside the comment", async () => {
    // A whole fake record in the comment (zero members) is the one found...
    comComentario("antes PK\x05\x06" + "\0".repeat(18) + " depois");
    expect(lerZip(pasta.ler("comentario.zip")).size).toBe(0);
    // ...but a signature too close to the end to start a record is not a candidate.
    comComentario("antes PK\x05\x06" + "\0".repeat(10));
    expect(await conteudos(pasta.ler("comentario.zip"))).toEqual({ "m.txt": "conteúdo" });
  });

  it("does not look for the end record farther than a longest comment from the end", () => {
    const zip = escreverZip([{ nome: "a", dados: utf8("a") }]);
    const junto = (extra: number) => {
      const bytes = new Uint8Array(zip.length + extra);
      bytes.set(zip);
      return bytes;
    };
    expect(lerZip(junto(65535)).size).toBe(1);
    expect(() => lerZip(junto(65536))).toThrow(new Error("zip"));
  });
});

describe("lerZip", () => {
  it("lets a later member with the same name replace an earlier one", async () => {
    const zip = escreverZip([
      { nome: "a", dados: utf8("primeiro") },
      { nome: "b", dados: utf8("b") },
      { nome: "a", dados: utf8("segundo") },
    ]);
    expect(await conteudos(zip)).toEqual({ a: "segundo", b: "b" });
  });

  it("returns a stored member as a view of the input, without copying it", async () => {
    const zip = escreverZip([{ nome: "a", dados: utf8("dados") }]);
    const dados = await lerZip(zip).get("a")!();
    expect(dados.buffer).toBe(zip.buffer);
    expect(texto(dados)).toBe("dados");
  });

  it("takes the bytes as an ArrayBuffer as well, everywhere bytes go in", async () => {
    const buffer = (t: string) => utf8(t).buffer as ArrayBuffer;
    expect(calcularCrc32(buffer("123456789"))).toBe(0xcbf43926);
    const zip = escreverZip([{ nome: "a", dados: buffer("dados") }]);
    expect(zip).toBeInstanceOf(Uint8Array);
    expect(await conteudos(zip.slice().buffer)).toEqual({ a: "dados" });
  });

  it("offers each member also as a property of the map, unless the name is one of its own", async () => {
    const membros = lerZip(
      escreverZip([
        { nome: "xl/workbook.xml", dados: utf8("w") },
        { nome: "get", dados: utf8("g") },
      ]),
    );
    expect(texto(await (membros["xl/workbook.xml"] as () => Promise<Uint8Array>)())).toBe("w");
    expect(texto(await membros.get("get")!())).toBe("g");
    expect(Object.keys(membros)).toEqual(["xl/workbook.xml"]);
  });

  it("reads an archive that sits inside a larger buffer", async () => {
    const zip = escreverZip([{ nome: "a", dados: utf8("dados") }]);
    const maior = new Uint8Array(zip.length + 10);
    maior.set(zip, 5);
    expect(await conteudos(maior.subarray(5, 5 + zip.length))).toEqual({ a: "dados" });
  });

  it("inflates a member only when asked, and fails only that extraction on bad data", async () => {
    const zip = escreverZip([
      { nome: "bom", dados: utf8("bom") },
      { nome: "mau", dados: new Uint8Array([0xff, 0xff, 1, 2, 3]) },
      { nome: "comprimido", dados: deflateRawSync(utf8("abc".repeat(100))) },
    ]);
    const vista = new DataView(zip.buffer);
    // Mark the second and third members as deflated in their central headers.
    let p = vista.getUint32(zip.length - 6, true);
    for (let i = 0; i < 3; i++) {
      if (i > 0) vista.setUint16(p + 10, 8, true);
      p += 46 + vista.getUint16(p + 28, true);
    }
    const membros = lerZip(zip);
    expect(texto(await membros.get("bom")!())).toBe("bom");
    expect(texto(await membros.get("comprimido")!())).toBe("abc".repeat(100));
    await expect(membros.get("mau")!()).rejects.toThrow();
  });

  it.each([
    ["an empty input", new Uint8Array(0)],
    ["21 bytes", new Uint8Array(21)],
    ["a text", utf8("isto não é um arquivo zip, apenas texto simples")],
  ])("fails with zip on %s", (_nome, bytes) => {
    expect(() => lerZip(bytes)).toThrow(new Error("zip"));
  });

  it("fails the whole read when the central directory runs past the end", () => {
    const zip = escreverZip([{ nome: "a", dados: utf8("a") }]);
    const vista = new DataView(zip.buffer);
    vista.setUint32(zip.length - 6, zip.length - 30, true);
    expect(() => lerZip(zip)).toThrow(RangeError);
    vista.setUint32(zip.length - 6, 0xfffffff0, true);
    expect(() => lerZip(zip)).toThrow(RangeError);
  });

  it("fails the extraction of a member whose local header lies past the end", async () => {
    const zip = escreverZip([{ nome: "a", dados: utf8("a") }]);
    const vista = new DataView(zip.buffer);
    vista.setUint32(vista.getUint32(zip.length - 6, true) + 42, zip.length + 100, true);
    await expect(lerZip(zip).get("a")!()).rejects.toThrow(RangeError);
  });
});

describe("damaged archives", () => {
  const dentroDoTempo = <T>(promessa: Promise<T>) =>
    Promise.race([
      promessa,
      new Promise<never>((_, rejeitar) => setTimeout(() => rejeitar(new Error("pendurado")), 5000)),
    ]);

  /** Reads everything: either an Error or a result, never a hang or a non-Error throw. */
  async function lerTudo(bytes: Uint8Array): Promise<void> {
    let membros: Map<string, () => Promise<Uint8Array>> | undefined;
    try {
      membros = lerZip(bytes);
    } catch (erro) {
      expect(erro).toBeInstanceOf(Error);
    }
    for (const extrair of membros?.values() ?? []) {
      await dentroDoTempo(extrair()).catch((erro) => {
        expect((erro as Error).message).not.toBe("pendurado");
        expect(erro).toBeInstanceOf(Error);
      });
    }
    await dentroDoTempo(lerXlsx(bytes, "x.xlsx")).catch((erro) => {
      expect((erro as Error).message).not.toBe("pendurado");
      expect(erro).toBeInstanceOf(Error);
    });
  }

  const base = escreverXlsx([
    ["título", "b"],
    ["1", "<&>"],
    ["", "x"],
  ]);
  const comprimido = (() => {
    pasta.escrever("base.xlsx", base);
    executar(
      "sh",
      ["-c", "mkdir -p x && cd x && unzip -qo ../base.xlsx && zip -qr ../comprimido.xlsx ."],
      pasta.caminho,
    );
    return pasta.ler("comprimido.xlsx");
  })();

  it("reads the undamaged bases", async () => {
    for (const bytes of [base, comprimido]) {
      expect((await lerXlsx(bytes, "x.xlsx")).linhas).toEqual([
        ["título", "b"],
        ["1", "<&>"],
        ["", "x"],
      ]);
    }
  });

  it("answers random bytes with an error or a table", async () => {
    await fc.assert(fc.asyncProperty(fc.uint8Array({ maxLength: 300 }), lerTudo), { numRuns: 200 });
  });

  it("answers mutated archives with an error or a table", async () => {
    const mutacao = fc.record({
      qual: fc.constantFrom(base, comprimido),
      trocas: fc.array(fc.tuple(fc.nat(), fc.integer({ min: 0, max: 255 })), { maxLength: 8 }),
      corte: fc.option(fc.nat()),
    });
    await fc.assert(
      fc.asyncProperty(mutacao, async ({ qual, trocas, corte }) => {
        const bytes = qual.slice(0, corte === null ? undefined : corte % (qual.length + 1));
        for (const [posicao, valor] of trocas)
          if (bytes.length) bytes[posicao % bytes.length] = valor;
        await lerTudo(bytes);
      }),
      { numRuns: 300 },
    );
  });
});
