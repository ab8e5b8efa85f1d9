import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AvisoAtualizacao } from "./AvisoAtualizacao";
import { VistaAplicacao } from "./VistaAplicacao";

const raiz = document.getElementById("raiz");
if (raiz) {
  createRoot(raiz).render(
    <StrictMode>
      <VistaAplicacao />
      <AvisoAtualizacao />
    </StrictMode>,
  );
}
