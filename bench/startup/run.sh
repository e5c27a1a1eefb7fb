#!/usr/bin/env bash
# Times `vq42xx --version` beside a hello world linked to the libraries the
# program loads and a bare one, with hyperfine, pinned to one CPU (CPU,
# default 0); prints the shared objects each loads. BUILD names the build
# directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
ensure_packages "${BENCH_PACKAGES[@]}"
build=${BUILD:-build/plain}
cmake --build "$build" --target vq42xx bench_hello bench_hello_linked >/dev/null
program=$build/tools/cli/vq42xx
linked=$build/bench/startup/bench_hello_linked
bare=$build/bench/startup/bench_hello
for binary in "$program" "$linked" "$bare"; do
  echo "$(basename "$binary") loads $(ldd "$binary" | grep -c '=>') shared objects"
done
result=$(mktemp)
trap 'rm -f "$result"' EXIT
taskset -c "${CPU:-0}" hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json "$result" \
  "$program --version" "$linked" "$bare"
/usr/bin/python3 - "$result" <<'PYTHON'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
program, linked, bare = (r["median"] * 1e3 for r in runs)
print(f"median ms: vq42xx --version {program:.2f}, hello world linked alike {linked:.2f}, bare {bare:.2f}")
print(f"vq42xx --version / hello world linked alike: {program / linked:.2f}x")
PYTHON
