#!/usr/bin/env bash
# Fails when a message id used in the code has no translation in one of the four catalogs.
# Ids are what the code passes to _(), wxTRANSLATE() or wxGetTranslation(); the ids of the catalog's own
# data (language code, addresses, image variants) are listed in locale/catalog-data-ids.txt.
set -euo pipefail
SRC=${1:?source folder}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$SRC"
find Ondix OndixUpdate \( -name '*.cpp' -o -name '*.h' \) | sort > "$WORK/files"
{
  printf 'msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n'
  while IFS= read -r id; do
    [ -n "$id" ] && printf 'msgid "%s"\nmsgstr ""\n\n' "$id"
  done < locale/catalog-data-ids.txt
} > "$WORK/data.pot"
xgettext --from-code=UTF-8 -C -k_ -kwxTRANSLATE -kwxGetTranslation -kwxPLURAL:1,2 \
  --no-location -f "$WORK/files" -o "$WORK/code.pot"
[ -f "$WORK/code.pot" ] || cp "$WORK/data.pot" "$WORK/code.pot"
msgcat --use-first -o "$WORK/all.pot" "$WORK/code.pot" "$WORK/data.pot"
[ -f "$WORK/all.pot" ] || cp "$WORK/data.pot" "$WORK/all.pot"   # no ids at all yet
status=0
for lang in en es ko vi; do
  msgcat --use-first -o "$WORK/$lang.po" locale/$lang/*.po
  [ -f "$WORK/$lang.po" ] || cp "$(ls locale/$lang/*.po | head -n 1)" "$WORK/$lang.po"   # fragments with a header only
  # msgcmp lists every id of the code that the catalog lacks; --use-untranslated is off, so an empty
  # translation counts as missing too.
  if ! out=$(msgcmp "$WORK/$lang.po" "$WORK/all.pot" 2>&1); then
    echo "catalog $lang lacks translations:"
    echo "$out" | sed -n 's/^.*all\.pot:\([0-9]*\): this message is used but not defined.*/\1/p' \
      | while read -r n; do sed -n "$((n-1))p" "$WORK/all.pot"; done | head -60
    echo "$out" | grep -v 'this message is used but not defined' | head -5
    status=1
  fi
done
# One translation per message id: fragments that translate an id differently leave it to the order
# in which the build joins them.
for lang in en es ko vi; do
  conflicts=$(msgcat locale/$lang/*.po 2>/dev/null | awk '/^msgid /{id=$0} /^"#-#-#-#-#/{print id}' | sort -u)
  if [ -n "$conflicts" ]; then
    echo "catalog $lang translates these ids differently in two fragments:"
    echo "$conflicts"
    status=1
  fi
done
[ $status -eq 0 ] && echo "every message id has one translation in each of en, es, ko and vi"
exit $status
