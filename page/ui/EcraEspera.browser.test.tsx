// The waiting screen drawn on its own, as the application view draws it, without a text table.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it } from "vitest";
import { EcraEspera } from "./EcraEspera";
import { escolherTextos } from "./textos";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

it("takes the browser's language when no texts are given, and shows the warning", async () => {
  const caixa = document.createElement("div");
  document.body.append(caixa);
  const raiz = createRoot(caixa);
  await act(async () => raiz.render(<EcraEspera aviso="Nada copiado." />));
  const t = escolherTextos(navigator.language);
  expect(caixa.querySelector("h1")?.textContent).toBe("ravoQT");
  expect([...caixa.querySelectorAll("p")].map((p) => p.textContent)).toEqual([t.esperaBrowser]);
  expect(caixa.querySelector(".espera-aviso")?.textContent).toBe("Nada copiado.");
  act(() => raiz.unmount());
  caixa.remove();
});
