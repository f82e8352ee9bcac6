#!/usr/bin/env bash
# Writes the man page of a command-line tool from its own --help and --version, with every
# subcommand's help in a SUBCOMMANDS section, so the page cannot drift from the program.
# Usage: packaging/manpage.sh PROGRAM NAME SUMMARY INCLUDE OUTPUT
set -euo pipefail
program=$1 name=$2 summary=$3 include=$4 output=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The names listed under "Subcommands:" in a help text.
subcommands() { awk '/^Subcommands:/ { listed = 1; next } listed && /^  [a-z]/ { print $1 } listed && /^$/ { exit }'; }

# A help text as literal roff lines, without the exit statuses that the page tells once.
literal() { grep -v '^Exit status:' | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

{
  echo "[SUBCOMMANDS]"
  for sub in $("$program" --help | subcommands); do
    help=$("$program" "$sub" --help)
    printf '.SS "%s %s"\n.nf\n' "$name" "$sub"
    literal <<<"$help"
    echo ".fi"
    for nested in $(subcommands <<<"$help"); do
      printf '.SS "%s %s %s"\n.nf\n' "$name" "$sub" "$nested"
      "$program" "$sub" "$nested" --help | literal
      echo ".fi"
    done
  done
} >"$work/subcommands.h2m"

# help2man calls the program by the name it is given: a link named as the installed command.
ln -s "$(realpath "$program")" "$work/$name"
# Only the first line of --version is the version; the build and library lines stay out. The
# help holds Portuguese texts: help2man must read it as UTF-8.
version=$("$program" --version | head -n 1)
help2man --locale=C.UTF-8 --no-info --name "$summary" --section 1 --version-string "${version#* }" \
  --include "$work/subcommands.h2m" \
  --include "$include" --output "$output" "$work/$name"
