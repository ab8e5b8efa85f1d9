#!/usr/bin/env bash
# The host's second build, for hostile input: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/host-asan, only what the hostile-input suites run: the unit
# test programs, the libFuzzer targets of host/fuzz/, and the program (the launcher and its window
# process) for the desktop cases the asan suite runs against this build. Quick when nothing
# changed. `ferramentas/asan.sh [target...]` builds just those targets.
#
# ferramentas/testar.sh (suites asan and fuzz) and ferramentas/fuzz_host.sh call it; its log is
# build/host-asan.log.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
construcao="$raiz/build/host-asan"
log="$raiz/build/host-asan.log"
jobs=${JOBS:-2}
mkdir -p "$raiz/build"

if ! command -v clang++ >/dev/null; then
  echo "asan: clang++ is missing (ferramentas/preparar.sh installs it)" | tee "$log" >&2
  exit 1
fi
alvos=("$@")
if [ ${#alvos[@]} -eq 0 ]; then
  alvos=(testes_nucleo testes_linux ravoqt sanitizadores_relatorio)
  for fonte in host/fuzz/*.cpp; do
    alvos+=("fuzz_$(basename "$fonte" .cpp)")
  done
fi
if ! { cmake -S host -B "$construcao" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
         -DRAVOQT_SANITIZADORES=ON -DRAVOQT_FUZZ=ON >"$log" 2>&1 &&
       nice cmake --build "$construcao" -j "$jobs" --target "${alvos[@]}" >>"$log" 2>&1; }; then
  tail -n 40 "$log" >&2
  echo "asan: the build failed (log: build/host-asan.log)" >&2
  exit 1
fi
