#!/bin/sh
# Fails when a source of the UI-free core or of the platform layer includes a
# QtGui or QtWidgets header. Widget code lives in folders named "ui", in
# src/app/ and in program entry files (main.cpp); everything else under src/
# is core or platform.
# usage: check_core_boundary.sh SRC_DIR QTGUI_INCLUDE_DIR QTWIDGETS_INCLUDE_DIR
set -u
src=$1; gui=$2; widgets=$3
names=$(mktemp) || exit 2
trap 'rm -f "$names"' EXIT
# Every header name those two modules offer, with and without the module prefix.
for d in "$gui" "$widgets"; do
  m=$(basename "$d")
  ls "$d" | sed "p; s|^|$m/|"
done >"$names"
hits=$(find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) \
  ! -path '*/ui/*' ! -path "$src/app/*" ! -name 'main.cpp' -exec \
  grep -HE '^[[:space:]]*#[[:space:]]*include' {} + 2>/dev/null |
  awk 'NR == FNR { bad[$0] = 1; next }
       { h = $0; sub(/^[^:]*:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]/, "", h); sub(/[>"].*$/, "", h)
         if (h ~ /^Qt(Gui|Widgets)(\/|$)/ || (h in bad)) print }' "$names" -)
if [ -n "$hits" ]; then
  printf '%s\n' "$hits" >&2
  echo "core boundary broken: the includes above name QtGui or QtWidgets headers" >&2
  exit 1
fi
echo "core boundary holds"
exit 0
