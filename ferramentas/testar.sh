#!/usr/bin/env bash
# Runs every suite, one after another, even when an earlier one fails, and
# ends with one line summing them all. Each suite reports "N passed, M failed".
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
saida="$raiz/build/resultados"
rm -rf "$saida" && mkdir -p "$saida"

total_ok=0
total_falha=0
relatar() { # suite passados falhados
  printf '%-10s %d passed, %d failed\n' "$1:" "$2" "$3" | tee -a "$saida/resumo.txt"
  total_ok=$((total_ok + $2))
  total_falha=$((total_falha + $3))
}

# Page: Vitest in Node and in Chromium (every project of vitest.config.ts).
(cd page && npx vitest run --reporter=default --reporter=json --outputFile="$saida/page.json") \
  >"$saida/page.log" 2>&1
estado=$?
tail -n 25 "$saida/page.log"
if [ -s "$saida/page.json" ]; then
  read -r ok falha < <(node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    let falha = r.numFailedTests;
    if (r.numFailedTestSuites > 0 && falha === 0) falha = r.numFailedTestSuites;
    console.log(r.numPassedTests, falha);' "$saida/page.json")
  [ "$estado" -ne 0 ] && [ "$falha" -eq 0 ] && falha=1
else
  ok=0; falha=1
fi
relatar page "$ok" "$falha"

# Host: CTest, which also drives the desktop tests under a virtual X server.
(ctest --test-dir build/host --output-on-failure -j2 --timeout 300) >"$saida/host.log" 2>&1
estado=$?
tail -n 25 "$saida/host.log"
linha=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$saida/host.log" | tail -1)
if [ -n "$linha" ]; then
  falha=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$linha")
  todos=$(grep -oE 'out of [0-9]+' <<<"$linha" | grep -oE '[0-9]+')
  # CTest counts a skipped test as passed; it is neither here.
  saltados=$(grep -cE '^\s+[0-9]+ - .*\(Skipped\)$' "$saida/host.log")
  ok=$((todos - falha - saltados))
else
  ok=0; falha=1
fi
[ "$estado" -ne 0 ] && [ "$falha" -eq 0 ] && falha=1
relatar host "$ok" "$falha"

# Lint: each checker is one test.
ok=0; falha=0
verificar() { # nome comando...
  local nome=$1; shift
  if "$@" >"$saida/lint-$nome.log" 2>&1; then ok=$((ok + 1)); else
    falha=$((falha + 1)); echo "lint $nome falhou:"; tail -n 30 "$saida/lint-$nome.log"
  fi
}
mapfile -t fontes < <(git ls-files -co --exclude-standard 'host/*.cpp' 'host/*.hpp' 'host/*.h')
verificar clang-format clang-format --dry-run -Werror "${fontes[@]}"
verificar clang-tidy bash ferramentas/tidy.sh
verificar tsc bash -c 'cd page && npx tsc -p . --noEmit'
verificar eslint bash -c 'cd page && npx eslint .'
verificar prettier bash -c 'cd page && npx prettier --check .'
relatar lint "$ok" "$falha"

echo "total: $total_ok passed, $total_falha failed"
[ "$total_falha" -eq 0 ]
