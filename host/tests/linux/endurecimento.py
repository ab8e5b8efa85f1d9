"""The shipped Linux programs are hardened: a position-independent executable, a stack that
cannot run, relocations read-only after loading (full RELRO: GNU_RELRO and BIND_NOW), the stack
protector, fortified libc calls and control-flow protection (endbr64 landing pads; the program
as a whole carries no CET note, since Debian's C start files are built without one).

    endurecimento.py PROGRAM...
"""

import re
import subprocess
import sys


def saida(*comando):
    return subprocess.run(comando, capture_output=True, text=True, check=True).stdout


falhas = []
for programa in sys.argv[1:]:
    def verificar(condicao, texto):
        if not condicao:
            falhas.append(f"{programa}: {texto}")

    cabecalho = saida("readelf", "-hW", programa)
    verificar(re.search(r"Type:\s+DYN", cabecalho), "not a position-independent executable")
    segmentos = saida("readelf", "-lW", programa)
    pilha = re.search(r"GNU_STACK(?:\s+\S+){5}\s+(\w+)", segmentos)
    verificar(pilha and "E" not in pilha[1], "executable stack")
    verificar("GNU_RELRO" in segmentos, "no RELRO segment")
    dinamica = saida("readelf", "-dW", programa)
    verificar(re.search(r"\(FLAGS\)\s+.*BIND_NOW|\(FLAGS_1\)\s+Flags:.*\bNOW\b", dinamica),
              "relocations bound lazily (partial RELRO)")
    simbolos = saida("readelf", "--dyn-syms", "-W", programa)
    verificar("__stack_chk_fail" in simbolos, "no stack protector")
    verificar(re.search(r"\b__\w+_chk\b", simbolos.replace("__stack_chk_fail", "")),
              "no fortified libc calls")
    codigo = saida("objdump", "-d", "--no-show-raw-insn", programa)
    verificar(codigo.count("endbr64") > 100, "no control-flow protection")

for falha in falhas:
    print(falha)
sys.exit(1 if falhas else 0)
