#!/usr/bin/env bash
# Runs a desktop test against the sanitizer build (build/host-asan) and fails it on any report.
#
#   host/tests/linux/sanitizadores.sh COMMAND [ARG...]
#
# The program under test runs as two processes (the launcher, then the window process it becomes
# through exec, plus any later start the test makes), and the tests start them with their output
# sent elsewhere or nowhere. So each sanitizer writes its reports to files of its own in a
# temporary folder (log_path: one file per process that reported), and this script fails the
# test when any such file exists, whatever COMMAND's status, and prints them.
#
# UndefinedBehaviorSanitizer halts at the first finding (the build also stops recovery). The
# leak checker is off here: GTK, GLib, WebKitGTK and fontconfig are not instrumented and keep
# their allocations until exit on purpose, and a suppression naming those libraries would also
# hide our own leaks, since every callback of ours runs under GLib's main loop frames. Our code's
# leaks are checked by the unit suites of the same build, where the leak checker is on. The few
# false findings of UndefinedBehaviorSanitizer on system code are listed in ubsan.supp.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
relatorios=$(mktemp -d "${TMPDIR:-/tmp}/ravoqt-sanitizadores.XXXXXX") || exit 2
trap 'rm -rf "$relatorios"' EXIT

# Options given by the caller come first; these come last and so take precedence. Both
# sanitizers share one runtime, and so one report file per process: relatorio.<pid>.
aqui=$(cd "$(dirname "$0")" && pwd)
destino="log_path=$relatorios/relatorio"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:$destino"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1:$destino"
UBSAN_OPTIONS+=":suppressions=$aqui/ubsan.supp"

"$@"
estado=$?

shopt -s nullglob
encontrados=("$relatorios"/*)
if ((${#encontrados[@]})); then
  for relatorio in "${encontrados[@]}"; do
    echo "sanitizers: report $(basename "$relatorio"):" >&2
    cat "$relatorio" >&2
  done
  echo "sanitizers: ${#encontrados[@]} report(s); the test fails" >&2
  [ "$estado" -eq 0 ] && estado=1
fi
exit "$estado"
