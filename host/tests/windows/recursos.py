#!/usr/bin/env python3
"""Reads ravoqt.exe's resources back: version strings, manifest, icon group 32512, subsystem.

    recursos.py <ravoqt.exe> <version>
"""
import struct
import sys

import pefile

exe, versao = sys.argv[1], sys.argv[2]
pe = pefile.PE(exe)
falhas = []


def verificar(condicao, texto):
    if not condicao:
        falhas.append(texto)


verificar(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
          "not a windows-subsystem program")
verificar(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], "not x64")
# Address-space randomisation (64-bit) and a data segment that cannot run.
for marca in ("DYNAMIC_BASE", "NX_COMPAT", "HIGH_ENTROPY_VA"):
    verificar(getattr(pe.OPTIONAL_HEADER, "IMAGE_DLLCHARACTERISTICS_" + marca), f"no {marca}")

# Version resource: the strings and the numeric fields.
textos = {}
for info in getattr(pe, "FileInfo", []) or []:
    for bloco in info:
        for tabela in getattr(bloco, "StringTable", []):
            textos.update({k.decode(): v.decode() for k, v in tabela.entries.items()})
for chave, valor in [("CompanyName", "Tinlex"), ("FileDescription", "ravoQT"),
                     ("ProductName", "ravoQT"), ("FileVersion", versao),
                     ("ProductVersion", versao)]:
    verificar(textos.get(chave) == valor, f"version {chave}: {textos.get(chave)!r}")
fixo = pe.VS_FIXEDFILEINFO[0]
partes = [int(p) for p in versao.split(".")] + [0]
numerico = [fixo.FileVersionMS >> 16, fixo.FileVersionMS & 0xFFFF,
            fixo.FileVersionLS >> 16, fixo.FileVersionLS & 0xFFFF]
verificar(numerico == partes, f"numeric file version {numerico}")

# Resources by type and id.
def recursos(tipo):
    for entrada in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entrada.id == tipo:
            for nome in entrada.directory.entries:
                for lingua in nome.directory.entries:
                    dados = pe.get_data(lingua.data.struct.OffsetToData, lingua.data.struct.Size)
                    yield nome.id, dados


manifestos = dict(recursos(pefile.RESOURCE_TYPE["RT_MANIFEST"]))
verificar(list(manifestos) == [1], f"manifest resources: {list(manifestos)}")
manifesto = manifestos.get(1, b"").decode("utf-8", "replace")
verificar('name="Microsoft.Windows.Common-Controls"' in manifesto and 'version="6.0.0.0"' in manifesto,
          "the manifest does not ask for common controls 6.0.0.0")
for alheio in ("dpiAware", "dpiAwareness", "requestedExecutionLevel", "supportedOS"):
    verificar(alheio not in manifesto, f"the manifest asks for {alheio}")

grupos = dict(recursos(pefile.RESOURCE_TYPE["RT_GROUP_ICON"]))
verificar(32512 in grupos, f"icon groups: {list(grupos)}")
icones = dict(recursos(pefile.RESOURCE_TYPE["RT_ICON"]))
if 32512 in grupos:
    grupo = grupos[32512]
    _, _, n = struct.unpack_from("<HHH", grupo)
    verificar(n == 9, f"{n} images in the icon group")
    lados = []
    for i in range(n):
        largura, altura, _, _, _, bits, tamanho, ident = struct.unpack_from("<BBBBHHIH", grupo, 6 + 14 * i)
        lado = largura or 256
        lados.append(lado)
        imagem = icones.get(ident, b"")
        verificar(len(imagem) == tamanho, f"icon {ident}: {len(imagem)} bytes, group says {tamanho}")
        e_png = imagem.startswith(b"\x89PNG")
        verificar(e_png == (lado == 256), f"the {lado} px image {'is' if e_png else 'is not'} PNG")
        verificar(bits == 32, f"the {lado} px image has {bits} bits")
    verificar(len(set(lados)) == 9, f"sizes {lados}")

if falhas:
    print("FAIL: " + "; ".join(falhas))
    sys.exit(1)
print("ok: resources of", exe)
