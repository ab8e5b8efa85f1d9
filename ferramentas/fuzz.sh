#!/usr/bin/env bash
# Fuzzes every reader for as long as asked: `ferramentas/fuzz.sh [seconds per target]`
# (`make fuzz SECONDS=N`). RAVOQT_FUZZ_ALVOS, names split by spaces or commas (`make fuzz
# TARGETS=...`), runs only those targets, page or host; empty runs them all. Each part prints
# one line per target, "fuzz <target>: N runs in S s, no finding" or where the finding's
# reproducer was kept; the script ends with one summary line and fails when any target found
# something or could not run.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
segundos=${1:-60}
lista=${RAVOQT_FUZZ_ALVOS:-}
read -ra escolhidos <<<"${lista//,/ }"
alvos_node=(texto zip xlsx xml grelha)
alvos_chromium=(html)
mapfile -t alvos_host < <(cd host/fuzz && ls -1 *.cpp | sed 's/\.cpp$//')
# Whether any of the named targets was asked for (all are, when none was named).
pedido() {
  [ ${#escolhidos[@]} -eq 0 ] && return 0
  local a e
  for a in "$@"; do
    for e in "${escolhidos[@]}"; do [ "$a" = "$e" ] && return 0; done
  done
  return 1
}
for e in "${escolhidos[@]}"; do
  if [[ " ${alvos_node[*]} ${alvos_chromium[*]} ${alvos_host[*]} " != *" $e "* ]]; then
    echo "fuzz: no target named '$e' (page: ${alvos_node[*]} ${alvos_chromium[*]}; host: ${alvos_host[*]})"
    exit 2
  fi
done
saida="$raiz/build/fuzz"
rm -f "$saida"/*.txt
mkdir -p "$saida"
falhas=0

# Page part: property-based targets over the page readers (fast-check), in Node (text,
# archive, workbook, XML scanner, grid building) and in Chromium (HTML). The two projects run
# one after the other: run together they would share the cores, and every target would get
# half the runs its budget is meant to buy. Findings are kept under page/core/fuzz/reproducers/
# and replayed by every later test run.
parte_pagina() {
  local projetos=() projeto estado
  pedido "${alvos_node[@]}" && projetos+=(node)
  pedido "${alvos_chromium[@]}" && projetos+=(chromium)
  [ ${#projetos[@]} -gt 0 ] || return 0
  echo "== page: $segundos s per target"
  : >"$saida/page.log"
  for projeto in "${projetos[@]}"; do
    (cd page && VITE_RAVOQT_FUZZ_SEGUNDOS=$segundos VITE_RAVOQT_FUZZ_ALVOS="${escolhidos[*]}" \
      npx vitest run --project "$projeto" core/fuzz) >"$saida/page-$projeto.log" 2>&1
    estado=$?
    cat "$saida/page-$projeto.log" >>"$saida/page.log"
    grep -aoE 'fuzz [a-z]+: .*' "$saida/page-$projeto.log" | tee -a "$saida/page.txt"
    if [ "$estado" -ne 0 ]; then
      echo "page fuzzing failed in $projeto (log: build/fuzz/page-$projeto.log)"
      tail -n 40 "$saida/page-$projeto.log"
      falhas=$((falhas + 1))
    fi
  done
}

# Host part: libFuzzer targets over the host's parsers of outside input (clipboard HTML and
# file lists, the page's commands, the single-instance message, paths and command lines), under
# AddressSanitizer and UndefinedBehaviorSanitizer, one after another (ferramentas/fuzz_host.sh).
# Findings are kept under host/fuzz/reprodutores/ and replayed by every later run.
parte_host() {
  pedido "${alvos_host[@]}" || return 0
  echo "== host: $segundos s per target"
  RAVOQT_FUZZ_ALVOS="${escolhidos[*]}" ferramentas/fuzz_host.sh "$segundos" >"$saida/host.log" 2>&1
  local estado=$?
  grep -aoE '^fuzz [a-z_]+: .*' "$saida/host.log" | tee "$saida/host.txt"
  if [ "$estado" -ne 0 ]; then
    echo "host fuzzing failed (log: build/fuzz/host.log)"
    grep -avE '^fuzz [a-z_]+: ' "$saida/host.log" | tail -n 40
    falhas=$((falhas + 1))
  fi
}

parte_pagina
parte_host

echo "fuzz: $(cat "$saida"/*.txt 2>/dev/null | wc -l) targets run, $falhas parts failed"
[ "$falhas" -eq 0 ]
