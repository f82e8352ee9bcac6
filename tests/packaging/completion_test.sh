#!/usr/bin/env bash
# Asks the bash completion of zev and zevsim for a few command lines, as bash does on Tab
# (COMP_WORDS, COMP_CWORD, then the completion function), and checks the words it offers.
# Usage: tests/packaging/completion_test.sh BIN_DIR COMPLETION_FILE
set -uo pipefail
PATH=$(realpath "$1"):$PATH
# shellcheck source=/dev/null
source "$(realpath "$2")"
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir obra
touch OBRA01.ZEV trilha.zev notes.txt OBRA01.POS OBRA01.GPS 2ZEVA.ZEF

# The words offered for the command line $1, the cursor on its last word.
offered() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$1
  _zev
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0 checks=0
check() {
  local line=$1 expected=$2 got
  ((checks++))
  got=$(offered "$line")
  if [[ $expected == *"..." ]]; then
    [[ " $got " == *" ${expected%...}"* ]] && return
  elif [[ $got == "$expected" ]]; then
    return
  fi
  echo "completion of '$line': expected '$expected', got '$got'"
  ((failures++))
}

# Subcommands, options and values; "..." means the offer starts with the words before it.
check "zev " "download dump erase export firmware info list params ploten qc rinex"
check "zev d" "download dump"
check "zev export " "OBRA01.GPS OBRA01.ZEV obra trilha.zev"
check "zev params " "set show"
check "zev params show --" "--help --json --port"
check "zev download --a" "--all"
check "zev download --dir " "obra"
check "zev list --port C" "Com1 Com2 Com3 Com4"
check "zev rinex --marker " ""
check "zevsim " "log receiver"
check "zevsim receiver --lo" "--loader --log"
# File kinds: each subcommand offers the files it reads, in either letter case, and folders.
check "zev info " "OBRA01.ZEV obra trilha.zev"
check "zev rinex --raw " "OBRA01.ZEV obra trilha.zev"
check "zev dump " "OBRA01.GPS OBRA01.POS obra"
check "zev firmware " "2ZEVA.ZEF obra"

echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
