import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

function Aplicacao() {
  return <main>ravoQT</main>;
}

const raiz = document.getElementById("raiz");
if (raiz) {
  createRoot(raiz).render(
    <StrictMode>
      <Aplicacao />
    </StrictMode>,
  );
}
