// Offering bytes as a download: a temporary object address behind a link that is clicked once.

/** Starts the download of the bytes under the given file name and MIME type. */
export function descarregar(bytes: Uint8Array, nome: string, tipo: string): void {
  const copia = new Uint8Array(bytes.byteLength);
  copia.set(bytes);
  const endereco = URL.createObjectURL(new Blob([copia.buffer], { type: tipo }));
  const ligacao = document.createElement("a");
  ligacao.href = endereco;
  ligacao.download = nome;
  ligacao.style.display = "none";
  document.body.appendChild(ligacao);
  ligacao.click();
  ligacao.remove();
  setTimeout(() => URL.revokeObjectURL(endereco), 1000);
}
