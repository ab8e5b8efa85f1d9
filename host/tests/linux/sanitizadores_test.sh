#!/usr/bin/env bash
# sanitizadores.sh fails a test on a report from any process the test starts, even one whose exit
# status nobody looks at (like a window process that the test only watches through its probe), and
# passes a clean run.
#
#   host/tests/linux/sanitizadores_test.sh PROGRAM
#
# PROGRAM is sanitizadores_relatorio of the sanitizer build (host/tests/sanitizadores/).
set -uo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
programa=$1
falhas=0

# mode, then a phrase of the report it makes
casos=(
  "memoria|heap-buffer-overflow"
  "indefinido|signed integer overflow"
)
for caso in "${casos[@]}"; do
  modo=${caso%%|*}
  frase=${caso#*|}
  # The faulty process is a child whose status and output the command throws away.
  saida=$("$aqui/sanitizadores.sh" sh -c '"$0" "$1" >/dev/null 2>&1; exit 0' "$programa" "$modo" 2>&1)
  estado=$?
  if [ "$estado" -eq 0 ] || ! grep -qF "$frase" <<<"$saida"; then
    echo "FAILED $modo: status $estado, expected a failure with a report of '$frase':"
    echo "$saida"
    falhas=$((falhas + 1))
  fi
done

saida=$("$aqui/sanitizadores.sh" "$programa" 2>&1)
estado=$?
if [ "$estado" -ne 0 ] || [ -n "$saida" ]; then
  echo "FAILED clean run: status $estado, output: $saida"
  falhas=$((falhas + 1))
fi

[ "$falhas" -eq 0 ] && echo ok
[ "$falhas" -eq 0 ]
