// Builds the page once and serves it for every browser test of the run.

import type { TestProject } from "vitest/node";
import { servirPagina } from "./servidor";

declare module "vitest" {
  export interface ProvidedContext {
    endereco: string;
  }
}

export default async function preparar(projeto: TestProject) {
  const pagina = await servirPagina();
  projeto.provide("endereco", pagina.endereco);
  return () => pagina.fechar();
}
