"""The test probe's file (RAVOQT_SONDA; host/src/plataforma/linux/sonda.cpp writes it) as the
desktop tests read it: one line per record, its time in milliseconds, its kind and its fields,
split by tabs, with backslashes, tabs and line breaks in a field escaped."""

from pathlib import Path


def desfazer_escapes(campo):
    """Undoes the escapes the probe writes for backslashes, tabs and line breaks in a field."""
    saida, i = [], 0
    while i < len(campo):
        if campo[i] == "\\" and i + 1 < len(campo):
            saida.append({"n": "\n", "t": "\t", "r": "\r"}.get(campo[i + 1], campo[i + 1]))
            i += 2
        else:
            saida.append(campo[i])
            i += 1
    return "".join(saida)


def ler_sonda(ficheiro):
    """The probe's records as (time in ms, as written; kind; [fields]); none while there is no
    file. A line may be read while it is still being written (a listing of 20 000 items is
    long), cut anywhere, even inside a character: only lines ended by their line break are
    whole."""
    try:
        texto = Path(ficheiro).read_text(encoding="utf-8", errors="replace")
    except FileNotFoundError:
        return []
    registos = []
    for linha in texto[: texto.rfind("\n") + 1].splitlines():
        campos = linha.split("\t")
        if len(campos) >= 2:
            registos.append((campos[0], campos[1], [desfazer_escapes(c) for c in campos[2:]]))
    return registos
