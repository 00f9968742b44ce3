#!/bin/sh
# The boundary check must fail on a core file that includes a widget header
# and pass on a tree whose widget includes stay in ui/ folders.
set -u
check=$1; gui=$2; widgets=$3
t=$(mktemp -d) || exit 2
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/src/pkg" "$t/src/shell/ui"
printf '#include <QString>\n' >"$t/src/pkg/ok.cpp"
printf '#include <QWidget>\n' >"$t/src/shell/ui/Form.cpp"
"$check" "$t/src" "$gui" "$widgets" >/dev/null 2>&1 || { echo "clean tree refused"; exit 1; }
printf '#include <QtWidgets/QMessageBox>\n' >"$t/src/pkg/bad.cpp"
if "$check" "$t/src" "$gui" "$widgets" >/dev/null 2>&1; then echo "widget include in core not caught"; exit 1; fi
rm "$t/src/pkg/bad.cpp"
printf '#  include "QPixmap"\n' >"$t/src/pkg/bad2.h"
if "$check" "$t/src" "$gui" "$widgets" >/dev/null 2>&1; then echo "QtGui include in core not caught"; exit 1; fi
echo "boundary check self-test passed"
