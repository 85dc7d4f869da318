#!/bin/sh
# Fails when a file of the production or the settings layer includes anything of the HTTP
# layers (src/http/, src/platform/http/): both take and return plain values, and only
# src/http/ knows requests and their parameters.
#   tests/check_layering.sh SOURCE_DIR    (the project's src/ folder)
set -u
src=${1:?usage: check_layering.sh SOURCE_DIR}
for layer in production settings; do
  if [ ! -d "$src/$layer" ]; then
    echo "no folder $src/$layer" >&2
    exit 2
  fi
done

status=0
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\./)*(platform/)?http/' \
  "$src/production" "$src/settings") || status=$?
case $status in
  0)
    echo "production and settings must not include the HTTP layers:" >&2
    echo "$found" >&2
    exit 1 ;;
  1) exit 0 ;;
  *) exit 2 ;;
esac
