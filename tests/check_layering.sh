#!/bin/sh
# Fails when a file includes a layer that its own layer must not use. The rules:
#   http     the production, the settings and the stations layers include nothing of the
#            HTTP layers (src/http/, src/platform/http/): they take and return plain
#            values, and only src/http/ knows requests and their parameters.
#   sqlite   SQLite's header is included by its one wrapper alone, src/platform/sqlite/.
#   network  the network's system calls (src/platform/network/) are included only by the
#            HTTP server (src/platform/http/), TLS (src/platform/tls/) and the server core
#            (src/app/core/), which turns their errors into the start's message.
#   process  the process layer (src/platform/process/) is the base of the system's layers:
#            it includes none of files, network, resources or service.
#   tests/check_layering.sh SOURCE_DIR [RULE]    (the project's src/ folder; RULE: http)
set -u
src=${1:?usage: check_layering.sh SOURCE_DIR [http|sqlite|network|process]}
rule=${2:-http}
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\./)*'

# The folders below src/ that are named (each must exist).
folders() {
  for folder in "$@"; do
    if [ ! -d "$src/$folder" ]; then
      echo "no folder $src/$folder" >&2
      exit 2
    fi
    echo "$src/$folder"
  done
}

status=0
case $rule in
  http)
    what="production, settings and stations must not include the HTTP layers"
    dirs=$(folders production settings stations) || exit 2
    found=$(grep -rnE "$include(platform/)?http/" $dirs) || status=$? ;;
  sqlite)
    what="only src/platform/sqlite/ includes sqlite3.h"
    dirs=$(folders platform/sqlite) || exit 2
    found=$(grep -rnE "${include}sqlite3\.h[>\"]" "$src" | grep -v "^$dirs/") || status=$? ;;
  network)
    what="only platform/http, platform/tls and app/core may include platform/network"
    dirs=$(folders platform/network platform/http platform/tls app/core) || exit 2
    allowed=$(echo "$dirs" | tr '\n' '|')
    found=$(grep -rnE "${include}platform/network/" "$src" | grep -vE "^(${allowed%|})/") || status=$? ;;
  process)
    what="platform/process must include none of files, network, resources or service"
    dirs=$(folders platform/process) || exit 2
    found=$(grep -rnE "${include}platform/(files|network|resources|service)/" $dirs) || status=$? ;;
  *)
    echo "no rule $rule" >&2
    exit 2 ;;
esac
case $status in
  0)
    echo "$what:" >&2
    echo "$found" >&2
    exit 1 ;;
  1) exit 0 ;;
  *) exit 2 ;;
esac
