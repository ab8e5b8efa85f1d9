// The table core's public entry: every operation and constant by its own name.
export * from "./tipos";
export * from "./grelha";
export * from "./copia";
export * from "./texto";
export * from "./html";
export * from "./construcao";
export * from "./zip";
export * from "./exportacao";
export * from "./importacao";
export * from "./limites";
