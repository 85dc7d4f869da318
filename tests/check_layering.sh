#!/bin/sh
# Fails when a file of the production, the settings or the stations layer includes anything
# of the HTTP layers (src/http/, src/platform/http/): they take and return plain values, and
# only src/http/ knows requests and their parameters. Fails too when SQLite's header is
# included outside its one wrapper, src/platform/sqlite/.
#   tests/check_layering.sh SOURCE_DIR    (the project's src/ folder)
set -u
src=${1:?usage: check_layering.sh SOURCE_DIR}
for layer in production settings stations; do
  if [ ! -d "$src/$layer" ]; then
    echo "no folder $src/$layer" >&2
    exit 2
  fi
done

status=0
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\./)*(platform/)?http/' \
  "$src/production" "$src/settings" "$src/stations") || status=$?
case $status in
  0)
    echo "production, settings and stations must not include the HTTP layers:" >&2
    echo "$found" >&2
    exit 1 ;;
  1) ;;
  *) exit 2 ;;
esac

found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]sqlite3\.h[>"]' "$src" | grep -v "^$src/platform/sqlite/")
if [ -n "$found" ]; then
  echo "only src/platform/sqlite/ includes sqlite3.h:" >&2
  echo "$found" >&2
  exit 1
fi
exit 0
