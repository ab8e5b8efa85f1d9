#!/usr/bin/env python3
"""Skeletons of WebView2 interfaces, read from the SDK's own header at build time.

    esqueletos.py WebView2.h OUT.hpp INTERFACE...

For each named interface, a class Esqueleto_<INTERFACE> deriving from it that implements every
method of the interface and of the interfaces it extends (IUnknown aside) by answering
E_NOTIMPL. The test double derives from these and overrides only what the program uses, so the
vtables are always the SDK's own, whatever its version.
"""
import re
import sys

cabecalho, saida, *nomes = sys.argv[1:]
with open(cabecalho, encoding="utf-8", errors="replace") as f:
    texto = f.read()
texto = re.sub(r"/\*.*?\*/", "", texto, flags=re.S)

interfaces = {}
for m in re.finditer(
    r'MIDL_INTERFACE\("[^"]+"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};', texto, re.S
):
    nome, base, corpo = m.groups()
    metodos = re.findall(r"virtual\s+HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0;", corpo, re.S)
    interfaces[nome] = (base, [(n, " ".join(p.split())) for n, p in metodos])


def cadeia(nome):
    metodos = []
    while nome != "IUnknown":
        if nome not in interfaces:
            sys.exit(f"esqueletos: {nome} is not in {cabecalho}")
        base, proprios = interfaces[nome]
        metodos = proprios + metodos
        nome = base
    return metodos


linhas = ["// Generated from the WebView2 SDK's header by esqueletos.py: do not edit.", "#pragma once",
          "#include <WebView2.h>", ""]
for nome in nomes:
    linhas.append(f"class Esqueleto_{nome} : public {nome} {{")
    linhas.append("  public:")
    for metodo, parametros in cadeia(nome):
        # Parameter names are dropped: nothing uses them.
        linhas.append(f"    HRESULT STDMETHODCALLTYPE {metodo}({parametros}) override {{ return E_NOTIMPL; }}")
    linhas.append("};")
    linhas.append("")
with open(saida, "w", encoding="utf-8") as f:
    f.write("\n".join(linhas))
