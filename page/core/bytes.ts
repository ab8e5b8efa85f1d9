// Bytes as the table core takes them: a Uint8Array, any other view, a bare ArrayBuffer (as
// `fetch` and `File.arrayBuffer()` hand it out) or a plain list of byte values.

export type BytesEntrada = Uint8Array | ArrayBuffer | ArrayBufferView | ArrayLike<number>;

/** The same bytes as a Uint8Array, without copying them where they already sit in a buffer. */
export function comoUint8Array(bytes: BytesEntrada): Uint8Array {
  if (bytes instanceof Uint8Array) return bytes;
  if (ArrayBuffer.isView(bytes))
    return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  // By its tag rather than `instanceof`, so a buffer made in another realm (a frame, a
  // worker's transfer, a test environment) is still recognised.
  const etiqueta = Object.prototype.toString.call(bytes);
  if (etiqueta === "[object ArrayBuffer]" || etiqueta === "[object SharedArrayBuffer]")
    return new Uint8Array(bytes as ArrayBuffer);
  if (bytes != null && typeof (bytes as ArrayLike<number>).length === "number")
    return Uint8Array.from(bytes as ArrayLike<number>);
  return new Uint8Array(0);
}
