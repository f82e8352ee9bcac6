# Shared by the whole-process benchmarks; source it after setting `work` (a scratch folder).

# Runs a command once; prints "seconds peak_kB cpu_seconds" (cpu: user + system).
measure() {
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M %U %S" -o "$work/peak" "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  read -r peak user system <"$work/peak"
  echo "$(echo "$end - $start" | bc -l) $peak $(echo "$user + $system" | bc -l)"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# The medians of the columns "seconds peak_kB cpu_seconds" of measure's lines in file $1.
medians() {
  local column
  for column in 1 2 3; do
    cut -d' ' -f"$column" "$1" | median
  done | tr '\n' ' '
  echo
}

# Makes $2, unless it is there, with the zevsim of build tree $1: the synthesized 24-hour log of
# 1 s epochs the conversions are timed on (up to 12 satellites above 5 degrees, a features
# scenario).
day_log() {
  [ -f "$2" ] ||
    "$1"/bin/zevsim log --duration 24h --seed 5 --elevation-mask 5 --scenario features "$2" \
      >/dev/null
}
