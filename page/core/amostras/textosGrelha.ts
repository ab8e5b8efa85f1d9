// The language records the page hands grid building, reduced to what it reads (the page's own
// are in ui/textos.ts): the core takes its words from whatever record it is given, so tests and
// benchmarks hand it these.
import type { TextosGrelha } from "../construcao";

export const textosGrelhaPt: TextosGrelha = {
  coluna: (n) => `Coluna ${n}`,
  texto: "Texto",
  ficheiros: {
    nome: "Nome",
    extensao: "Extensão",
    pasta: "Pasta",
    caminho: "Caminho",
    tamanho: "Tamanho",
    bytes: "Bytes",
    modificado: "Modificado",
    criado: "Criado",
    tipo: "Tipo",
    ePasta: "Pasta",
    eFicheiro: "Ficheiro",
  },
};

export const textosGrelhaEn: TextosGrelha = {
  coluna: (n) => `Column ${n}`,
  texto: "Text",
  ficheiros: {
    nome: "Name",
    extensao: "Extension",
    pasta: "Folder",
    caminho: "Path",
    tamanho: "Size",
    bytes: "Bytes",
    modificado: "Modified",
    criado: "Created",
    tipo: "Type",
    ePasta: "Folder",
    eFicheiro: "File",
  },
};
