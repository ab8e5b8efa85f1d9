// The HTML reader's fuzz target in Chromium, whose own parser builds the tables: it replays
// the kept reproducers, then runs for a short budget (`make fuzz SECONDS=N` sets it).
import { describe, expect, it } from "vitest";
import { commands } from "vitest/browser";
import { alvoHtml } from "./alvos";
import { correr, escolhido, linhaRelatorio } from "./correr";

const segundos = Number(import.meta.env.VITE_RAVOQT_FUZZ_SEGUNDOS) || 2;
const escolhidos = import.meta.env.VITE_RAVOQT_FUZZ_ALVOS ?? "";

const sementes = Object.values(
  import.meta.glob<string>("./sementes/html/*.html", {
    query: "?raw",
    import: "default",
    eager: true,
  }),
);
const reproducers = import.meta.glob<string>("./reproducers/html-*.bin", {
  query: "?raw",
  import: "default",
  eager: true,
});

describe("fuzz targets in Chromium", () => {
  const alvo = alvoHtml(sementes);

  it("kept reproducers read without a finding", async () => {
    for (const [nome, html] of Object.entries(reproducers))
      await expect(
        Promise.resolve().then(() => alvo.verificar(html)),
        nome,
      ).resolves.toBeUndefined();
  });

  it(
    "html",
    async ({ skip }) => {
      if (!escolhido("html", escolhidos)) skip();
      expect(sementes.length).toBeGreaterThan(5);
      // Written through the test server, whose paths start at the page's folder.
      const relatorio = await correr(alvo, segundos, (ficheiro, bytes) =>
        commands.writeFile(`./core/fuzz/reproducers/${ficheiro}`, new TextDecoder().decode(bytes)),
      );
      console.log(linhaRelatorio(relatorio));
      expect(relatorio.achado?.mensagem).toBeUndefined();
    },
    segundos * 1000 + 120_000,
  );
});
