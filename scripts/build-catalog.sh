#!/usr/bin/env bash
# build-catalog.sh <out.mo> <fragment.po...>: joins one language's catalog fragments and compiles them.
set -euo pipefail
out=$1; shift
mkdir -p "$(dirname "$out")"
joined="$out.po"
msgcat --use-first -o "$joined" "$@"
[ -f "$joined" ] || cp "$1" "$joined"   # fragments with a header only
msgfmt --check-format -o "$out" "$joined"
rm -f "$joined"
