// The grid in Chromium with a listing at the host's cut (20 000 items × 9 columns):
// first paint from the entry's arrival, a copy of the whole grid from the click to its report
// (inside the host window through the host command; in a plain browser through the copy event,
// and the asynchronous clipboard beside it for comparison; pressed after a pause, and inside the
// host window also at once), and the frame time while scrolling.

import type { Page } from "playwright-core";
import { instalarHostFalso, lancarChromium } from "../e2e/hostFalso";
import { servirPagina } from "../e2e/servidor";

const itens = 20_000;
const metaPintura = 150;
const metaCopia = 200;
const repeticoes = 5;

function listagem() {
  const lista = [];
  for (let i = 0; i < itens; i++) {
    const pasta = `C:\\Users\\ana\\Documentos\\Projetos\\pasta-${i % 37}`;
    const nome = `ficheiro-${String(i).padStart(5, "0")}.${["csv", "xlsx", "txt", "pdf"][i % 4]}`;
    lista.push({
      caminho: `${pasta}\\${nome}`,
      nome,
      pasta,
      extensao: nome.slice(nome.lastIndexOf(".") + 1),
      ePasta: i % 50 === 0,
      bytes: i % 50 === 0 ? null : (i * 7919) % 50_000_000,
      modificado: 1_700_000_000_000 + i * 60_000,
      criado: 1_600_000_000_000 + i * 60_000,
    });
  }
  return { tipo: "ficheiros", itens: lista, pastas: [], subpastas: false, cortado: true };
}

function mediana(v: number[]): number {
  const o = [...v].sort((a, b) => a - b);
  return o[Math.floor(o.length / 2)];
}

const ms = (v: number) => `${v.toFixed(0).padStart(5)} ms`;
const meta = (v: number, m: number) => (v <= m ? `goal ≤ ${m} ms met` : `goal ≤ ${m} ms MISSED`);

// From the event to the first frame that shows the grid's rows.
function medirPintura(p: Page, entrada: unknown): Promise<number> {
  return p.evaluate(
    (e) =>
      new Promise<number>((pronto) => {
        const t0 = performance.now();
        (window as never as { __host: { emitir: (n: string, d: unknown) => void } }).__host.emitir(
          "ravoqt:entrada",
          e,
        );
        const esperar = () => {
          if (document.querySelector("tbody tr[data-r]")) {
            // The frame after the one that laid the rows out is the one on screen.
            requestAnimationFrame(() => setTimeout(() => pronto(performance.now() - t0), 0));
          } else requestAnimationFrame(esperar);
        };
        esperar();
      }),
    entrada,
  );
}

type Caminho = "host" | "frio" | "evento" | "assincrono";

// A user looks at the grid before pressing "Copiar tudo": long enough for the page to make the
// copy ahead. The "frio" path presses at once, before anything was made ahead.
const pausaAntesDaCopia = 1500;

// Copy all, from the press on the button to the status line's report; `escrita` is the part
// spent in the clipboard write itself: the host command (the fake host only copies the byte body
// the page built, as the real bridge's channel must at least do), the document's copy command with
// the copy event's data, or the asynchronous clipboard.
async function medirCopia(p: Page, caminho: Caminho): Promise<{ total: number; escrita: number }> {
  await p.evaluate((c) => {
    const w = window as never as {
      __copia: { clique: number; escrita: number; fim: number };
      __RAVOQT__?: { invocar: (n: string, a: unknown) => Promise<unknown> };
    };
    w.__copia = { clique: 0, escrita: 0, fim: 0 };
    document.addEventListener(
      "pointerdown",
      () => {
        w.__copia.clique = performance.now();
      },
      { capture: true, once: true },
    );
    const estado = document.querySelector(".grelha-estado")!;
    const observador = new MutationObserver(() => {
      if (estado.textContent?.startsWith("✓ Copiado")) {
        w.__copia.fim = performance.now();
        observador.disconnect();
      }
    });
    observador.observe(estado, { childList: true, subtree: true, characterData: true });
    const medir = <A extends unknown[], R>(f: (...a: A) => R) =>
      function (this: unknown, ...a: A): R {
        const t0 = performance.now();
        const r = f.apply(this, a);
        const fim = () => {
          w.__copia.escrita += performance.now() - t0;
        };
        if (r instanceof Promise) void r.then(fim, fim);
        else fim();
        return r;
      };
    if (c === "host" || c === "frio") {
      const ponte = w.__RAVOQT__!;
      const invocar = ponte.invocar.bind(ponte);
      ponte.invocar = medir((nome: string, args: unknown) =>
        nome === "shell/area_transferencia/escrever"
          ? Promise.resolve(args instanceof Uint8Array ? args.slice() : JSON.stringify(args)).then(
              () => null,
            )
          : invocar(nome, args),
      );
    } else if (c === "evento") {
      document.execCommand = medir(document.execCommand.bind(document));
    } else {
      // The copy command refused: the page falls back to the asynchronous clipboard.
      document.execCommand = () => false;
      navigator.clipboard.write = medir(navigator.clipboard.write.bind(navigator.clipboard));
    }
  }, caminho);
  if (caminho !== "frio") await p.waitForTimeout(pausaAntesDaCopia);
  await p.locator(".grelha-ferramentas").getByRole("button", { name: "Copiar tudo" }).click();
  await p.waitForFunction(
    () => (window as never as { __copia: { fim: number } }).__copia.fim > 0,
    null,
    {
      timeout: 120_000,
    },
  );
  return p.evaluate(() => {
    const c = (window as never as { __copia: { clique: number; escrita: number; fim: number } })
      .__copia;
    return { total: c.fim - c.clique, escrita: c.escrita };
  });
}

// The same listing as tab-separated text, pasted into a plain browser page.
function comoTexto(entrada: ReturnType<typeof listagem>): string {
  return entrada.itens
    .map((i) =>
      [
        i.nome,
        i.extensao,
        i.pasta,
        i.caminho,
        String(i.bytes ?? ""),
        String(i.bytes ?? ""),
        String(i.modificado),
        String(i.criado),
        i.ePasta ? "Pasta" : "Ficheiro",
      ].join("\t"),
    )
    .join("\n");
}

// Scrolls through the grid in 40 steps, each a screen or more apart, and times each redraw.
function medirRolagem(p: Page): Promise<number[]> {
  return p.evaluate(async () => {
    const area = document.querySelector(".tabela-area") as HTMLElement;
    const tempos: number[] = [];
    const passo = area.scrollHeight / 40;
    for (let i = 1; i <= 40; i++) {
      const t0 = performance.now();
      area.scrollTop = passo * i;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      tempos.push(performance.now() - t0);
    }
    return tempos;
  });
}

async function abrir(
  navegador: Awaited<ReturnType<typeof lancarChromium>>,
  endereco: string,
  comHost: boolean,
) {
  const contexto = await navegador.newContext({
    locale: "pt-PT",
    viewport: { width: 1100, height: 680 },
  });
  await contexto.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: new URL(endereco).origin,
  });
  // Names kept by the TypeScript loader are helper calls the page does not have.
  await contexto.addInitScript({ content: "window.__name = (f) => f;" });
  if (comHost) await contexto.addInitScript(instalarHostFalso, { respostas: {} });
  const p = await contexto.newPage();
  await p.goto(endereco);
  await p.locator(".espera").waitFor();
  return { contexto, p };
}

async function colarTexto(p: Page, texto: string) {
  await p.evaluate((t) => {
    const dt = new DataTransfer();
    dt.setData("text/plain", t);
    document.body.dispatchEvent(
      new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }),
    );
  }, texto);
  await p.locator("tbody tr[data-r]").first().waitFor({ timeout: 120_000 });
}

async function principal() {
  const servida = await servirPagina();
  const navegador = await lancarChromium();
  try {
    const entrada = listagem();
    const texto = comoTexto(entrada);
    const pinturas: number[] = [];
    const copias: Record<Caminho, { total: number[]; escrita: number[] }> = {
      host: { total: [], escrita: [] },
      frio: { total: [], escrita: [] },
      evento: { total: [], escrita: [] },
      assincrono: { total: [], escrita: [] },
    };
    let rolagem: number[] = [];
    for (let r = 0; r < repeticoes; r++) {
      const comHost = await abrir(navegador, servida.endereco, true);
      pinturas.push(await medirPintura(comHost.p, entrada));
      const h = await medirCopia(comHost.p, "host");
      copias.host.total.push(h.total);
      copias.host.escrita.push(h.escrita);
      if (r === 0) rolagem = await medirRolagem(comHost.p);
      await comHost.contexto.close();

      const frio = await abrir(navegador, servida.endereco, true);
      await medirPintura(frio.p, entrada);
      const f = await medirCopia(frio.p, "frio");
      copias.frio.total.push(f.total);
      copias.frio.escrita.push(f.escrita);
      await frio.contexto.close();

      for (const caminho of ["evento", "assincrono"] as const) {
        if (caminho === "assincrono" && r >= 2) continue; // slow, and only for comparison
        const fora = await abrir(navegador, servida.endereco, false);
        await colarTexto(fora.p, texto);
        const c = await medirCopia(fora.p, caminho);
        copias[caminho].total.push(c.total);
        copias[caminho].escrita.push(c.escrita);
        await fora.contexto.close();
      }
    }
    const pintura = mediana(pinturas);
    console.log(`grid of ${itens} × 9 in Chromium, median of ${repeticoes} runs`);
    console.log(
      `  first paint   ${ms(pintura)}  (${pinturas.map((v) => v.toFixed(0)).join(", ")})  ${meta(pintura, metaPintura)}`,
    );
    const nomes: Record<Caminho, string> = {
      host: `copy all, host window (host command, fake host), ${pausaAntesDaCopia} ms after the grid shows`,
      frio: "copy all, host window, pressed as soon as the grid shows (nothing made ahead)",
      evento: "copy all, plain browser (copy event data)",
      assincrono: "copy all, asynchronous clipboard (comparison only)",
    };
    for (const caminho of ["host", "frio", "evento", "assincrono"] as const) {
      const { total, escrita } = copias[caminho];
      const t = mediana(total);
      const e = mediana(escrita);
      const alvo = caminho === "host" || caminho === "evento" ? `  ${meta(t, metaCopia)}` : "";
      console.log(`  ${nomes[caminho]}`);
      console.log(
        `      ${ms(t)}  (${total.map((v) => v.toFixed(0)).join(", ")})${alvo}; ` +
          `clipboard write ${ms(e)}, the rest (extract, format, draw) ${ms(t - e)}`,
      );
    }
    console.log(
      `  scroll redraw ${ms(mediana(rolagem))} median, ${ms(Math.max(...rolagem))} worst of ${rolagem.length} jumps`,
    );
  } finally {
    await navegador.close();
    await servida.fechar();
  }
}

principal().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
