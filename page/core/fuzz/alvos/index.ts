// The fuzz targets of the page's readers, one file each: how a target's inputs are made from its
// seeds, and what each input must pass.
export { alvoGrelha, type EntradaGrelha } from "./grelha";
export { alvoHtml } from "./html";
export { alvoTexto } from "./texto";
export { alvoXlsx, type PartesLivro } from "./xlsx";
export { alvoXml, type FolhaCortada } from "./xml";
export { alvoZip, pecaDeflacionada } from "./zip";
