#!/bin/sh
# Seeds for fuzz_makesis: every fixture script, prefixed with its platform byte.
out=${1:-seeds}
mkdir -p "$out"
for f in ../shared/fixtures/pkg/*.pkg; do
  [ -f "$f" ] || continue
  case $(basename "$f") in v9-*) p='\001' ;; *) p='\000' ;; esac
  { printf "$p"; cat "$f"; } > "$out/$(basename "$f")"
done
