// The bridge inside a (fake) host window: subscribe first, ask second, and never a late answer
// after the unsubscribe.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";

type Receptor = (p: unknown) => void;

function hostFalso(respostas: Record<string, () => Promise<unknown>>, ouvirAtrasado = false) {
  const chamadas: string[] = [];
  const ouvintes = new Map<string, Receptor>();
  return {
    chamadas,
    emitir: (e: string, p: unknown) => ouvintes.get(e)?.(p),
    ponte: {
      invocar: (nome: string) => {
        chamadas.push(`invocar ${nome}`);
        return respostas[nome]?.() ?? Promise.resolve(null);
      },
      ouvir: (evento: string, r: Receptor) => {
        chamadas.push(`ouvir ${evento}`);
        ouvintes.set(evento, r);
        const largar = () => {
          chamadas.push(`largar ${evento}`);
          ouvintes.delete(evento);
        };
        return ouvirAtrasado
          ? new Promise<() => void>((ok) => setTimeout(() => ok(largar), 5))
          : largar;
      },
    },
  };
}

async function carregar(host: ReturnType<typeof hostFalso>) {
  vi.resetModules();
  vi.stubGlobal("window", { __RAVOQT__: host.ponte });
  return import("./ponte");
}

afterEach(() => vi.unstubAllGlobals());

describe("ouvirEntradas", () => {
  it("subscribes, then asks, and passes a pending entry and later events", async () => {
    const entrada = { tipo: "nada", motivo: "x" };
    const host = hostFalso({ entrada_inicial: async () => entrada });
    const ponte = await carregar(host);
    expect(ponte.dentroDaJanela).toBe(true);
    const vistas: unknown[] = [];
    const largar = ponte.ouvirEntradas((e) => vistas.push(e));
    await vi.waitFor(() => expect(vistas).toHaveLength(1));
    expect(host.chamadas).toEqual(["ouvir ravoqt:entrada", "invocar entrada_inicial"]);
    host.emitir("ravoqt:entrada", { tipo: "nada", motivo: "y" });
    expect(vistas).toHaveLength(2);
    largar();
    host.emitir("ravoqt:entrada", { tipo: "nada", motivo: "z" });
    expect(vistas).toHaveLength(2);
  });

  it("an unsubscribe before the subscription completes drops it and asks nothing", async () => {
    const host = hostFalso({ entrada_inicial: async () => ({ tipo: "nada", motivo: "x" }) }, true);
    const ponte = await carregar(host);
    const vistas: unknown[] = [];
    ponte.ouvirEntradas((e) => vistas.push(e))();
    await new Promise((r) => setTimeout(r, 20));
    expect(host.chamadas).toEqual(["ouvir ravoqt:entrada", "largar ravoqt:entrada"]);
    expect(vistas).toEqual([]);
  });

  it("the shortcut label is passed unchanged; a null pending entry is not", async () => {
    const host = hostFalso({ atalho_ativo: async () => "Ctrl+Shift+Alt+C" });
    const ponte = await carregar(host);
    const rotulos: string[] = [];
    const entradas: unknown[] = [];
    ponte.ouvirAtalho((r) => rotulos.push(r));
    ponte.ouvirEntradas((e) => entradas.push(e));
    await vi.waitFor(() => expect(rotulos).toEqual(["Ctrl+Shift+Alt+C"]));
    await new Promise((r) => setTimeout(r, 5));
    expect(entradas).toEqual([]);
  });
});

describe("events without a question", () => {
  it("dropped paths reach the receiver as texts only, and nothing after the undo", async () => {
    const host = hostFalso({}, true);
    const ponte = await carregar(host);
    const largados: string[][] = [];
    const aquecimentos: number[] = [];
    const largar = ponte.ouvirLargados((c) => largados.push(c));
    ponte.ouvirAquecimento(() => aquecimentos.push(1));
    await vi.waitFor(() => expect(host.chamadas).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 10));
    host.emitir("ravoqt:largados", ["/a/b.csv", 3, null, "/c"]);
    host.emitir("ravoqt:largados", "not a list");
    host.emitir("ravoqt:aquecer", null);
    expect(largados).toEqual([["/a/b.csv", "/c"]]);
    expect(aquecimentos).toEqual([1]);
    largar();
    host.emitir("ravoqt:largados", ["/d"]);
    expect(largados).toHaveLength(1);
    expect(host.chamadas).toEqual([
      "ouvir ravoqt:largados",
      "ouvir ravoqt:aquecer",
      "largar ravoqt:largados",
    ]);
  });

  it("an undo before a late subscription completes drops it", async () => {
    const host = hostFalso({}, true);
    const ponte = await carregar(host);
    const largados: string[][] = [];
    ponte.ouvirLargados((c) => largados.push(c))();
    await new Promise((r) => setTimeout(r, 20));
    host.emitir("ravoqt:largados", ["/a"]);
    expect(host.chamadas).toEqual(["ouvir ravoqt:largados", "largar ravoqt:largados"]);
    expect(largados).toEqual([]);
  });
});

describe("commands", () => {
  it("rejects with the host's text, reads bytes, and refuses a Blob", async () => {
    const host = hostFalso({
      ler_ficheiro: async () => new Uint8Array([1, 2, 3]).buffer,
      listar: () => Promise.reject(new Error("/x: sem acesso (os error 13)")),
    });
    const ponte = await carregar(host);
    expect(Array.from(await ponte.pedirFicheiro("/a"))).toEqual([1, 2, 3]);
    await expect(ponte.pedirListagem(["/x"], true)).rejects.toBe("/x: sem acesso (os error 13)");
    await expect(ponte.invocar("listar", new Blob(["x"]) as never)).rejects.toMatch(/Blob/);
  });

  it("outside the host window nothing is subscribed and commands fail", async () => {
    vi.resetModules();
    vi.stubGlobal("window", {});
    const ponte = await import("./ponte");
    expect(ponte.dentroDaJanela).toBe(false);
    expect(() => ponte.ouvirEntradas(() => {})()).not.toThrow();
    await expect(ponte.invocar("esconder")).rejects.toBeDefined();
  });
});

describe("entries read off the wire", () => {
  const item = {
    caminho: "/a/b.txt",
    nome: "b.txt",
    pasta: "/a",
    extensao: "txt",
    ePasta: false,
    bytes: 3,
    modificado: 1,
    criado: null,
  };

  it.each<[string, unknown, unknown]>([
    [
      "a listing with nulls",
      { tipo: "ficheiros", itens: [item], pastas: null, subpastas: null, cortado: null },
      { tipo: "ficheiros", itens: [item] },
    ],
    [
      "a listing with its folders and flags",
      { tipo: "ficheiros", itens: [], pastas: ["/a", 3], subpastas: true, cortado: true },
      { tipo: "ficheiros", itens: [], pastas: ["/a"], subpastas: true, cortado: true },
    ],
    [
      "odd items rebuilt, non-records dropped",
      { tipo: "ficheiros", itens: [{ nome: "x", ePasta: 1, bytes: "9" }, null, 4] },
      {
        tipo: "ficheiros",
        itens: [
          {
            caminho: "",
            nome: "x",
            pasta: "",
            extensao: "",
            ePasta: false,
            bytes: null,
            modificado: null,
            criado: null,
          },
        ],
      },
    ],
    ["a listing without items", { tipo: "ficheiros" }, { tipo: "ficheiros", itens: [] }],
    [
      "a file",
      { tipo: "ficheiro", caminho: "/a.csv", nome: "a.csv" },
      { tipo: "ficheiro", caminho: "/a.csv", nome: "a.csv" },
    ],
    [
      "a clipboard entry with nulls",
      { tipo: "clipboard", html: null, texto: "a", ficheiros: null },
      { tipo: "clipboard", texto: "a" },
    ],
    [
      "a clipboard entry with files",
      { tipo: "clipboard", html: "<table>", texto: "", ficheiros: [item] },
      { tipo: "clipboard", html: "<table>", texto: "", ficheiros: [item] },
    ],
    ["a notice", { tipo: "nada", motivo: "Nada." }, { tipo: "nada", motivo: "Nada." }],
    ["a notice without its reason", { tipo: "nada" }, { tipo: "nada", motivo: "" }],
    ["an unknown kind", { tipo: "desconhecido" }, { tipo: "clipboard" }],
    ["no record at all", "x", { tipo: "clipboard" }],
  ])("%s", async (_, fio, entrada) => {
    const { lerEntrada } = await import("./ponte");
    expect(lerEntrada(fio)).toEqual(entrada);
  });

  it("well-formed items are taken as they are, without a copy", async () => {
    const { lerEntrada } = await import("./ponte");
    const e = lerEntrada({ tipo: "ficheiros", itens: [item] });
    expect(e.tipo === "ficheiros" && e.itens[0]).toBe(item);
  });

  it("events and the pending entry reach the receiver already read", async () => {
    const host = hostFalso({ entrada_inicial: async () => ({ tipo: "nada", motivo: null }) });
    const ponte = await carregar(host);
    const vistas: unknown[] = [];
    ponte.ouvirEntradas((e) => vistas.push(e));
    await vi.waitFor(() => expect(vistas).toEqual([{ tipo: "nada", motivo: "" }]));
    host.emitir("ravoqt:entrada", { tipo: "outro" });
    expect(vistas[1]).toEqual({ tipo: "clipboard" });
  });
});

describe("the commands the page invokes", () => {
  // The host's grant: the names in its lists of application commands and shell operations.
  function concedidosPeloHost(): string[] {
    const pasta = join(import.meta.dirname, "..", "..", "host", "src");
    const nomes: string[] = [];
    for (const f of readdirSync(pasta, { recursive: true }) as string[]) {
      if (!f.endsWith(".hpp")) continue;
      const texto = readFileSync(join(pasta, f), "utf8");
      for (const lista of ["comandos_aplicacao", "operacoes_shell_pagina"]) {
        const m = new RegExp(`${lista}\\s*\\{([^}]*)\\}`).exec(texto);
        if (m) nomes.push(...Array.from(m[1].matchAll(/"([^"]*)"/g), (x) => x[1]));
      }
    }
    return nomes.sort();
  }

  it("are exactly the ones the host grants", async () => {
    const { comandosHost } = await import("./ponte");
    expect([...comandosHost].sort()).toEqual(concedidosPeloHost());
    expect(comandosHost).toContain("shell/area_transferencia/escrever");
  });
});

describe("corpoCopia", () => {
  // The host's reader takes exactly this layout: tag, two little-endian lengths, the bytes.
  const cabecalho = (n: number, m: number) => [
    0x52,
    0x51,
    0x43,
    0x31,
    ...[n, m].flatMap((v) => [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, v >>> 24]),
  ];
  const utf8 = (t: string) => [...new TextEncoder().encode(t)];
  it.each([
    ["text and HTML", "a\tb", "<td>a</td>"],
    ["text alone", "só texto", undefined],
    ["empty HTML", "", ""],
    ["two-, three- and four-byte characters", "Pão €\u{1F600}", "<td>ló 😀</td>"],
    ["a lone surrogate, sent as U+FFFD", "a\uD800b", "\uDC00"],
  ])("%s", async (_, texto, html) => {
    const { corpoCopia } = await import("./ponte");
    const bytes = utf8(texto);
    const marcado = html === undefined ? [] : utf8(html);
    expect([...corpoCopia(texto, html)]).toEqual([
      ...cabecalho(bytes.length, html === undefined ? 0xffffffff : marcado.length),
      ...bytes,
      ...marcado,
    ]);
  });
  it("holds no spare room after its bytes", async () => {
    const { corpoCopia } = await import("./ponte");
    const c = corpoCopia("€€€", "<b>€</b>");
    expect(c.buffer.byteLength).toBe(c.byteLength);
  });
});
