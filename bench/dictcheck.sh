#!/bin/sh
# Times dictcheck on a dictionary of 300,000 entries beside `sort -c -u` in
# byte order on the same lines, and shows the peak memory of each.
#
#   bench/dictcheck.sh [path to dictcheck]
#
# The dictionary is made afresh in a temporary directory: random lower-case
# words of 2 to 14 letters, each once, in byte order, CR LF line ends and a
# Ctrl-Z.  sort gets the same bytes without the Ctrl-Z, which it would read
# as one more line out of order.
set -eu
exe=$(realpath "${1:-build/bin/dictcheck}")
entries=300000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

awk -v n=$((entries + entries / 3)) 'BEGIN {
  srand(1)
  for (i = 0; i < n; i++) {
    len = 2 + int(rand() * 13); w = ""
    for (j = 0; j < len; j++) w = w sprintf("%c", 97 + int(rand() * 26))
    print w
  }
}' | LC_ALL=C sort -u | head -n $entries | awk '{ printf "%s\r\n", $0 }' >"$work/sorted"
cp "$work/sorted" "$work/TELVARN.LIS"
printf '\032' >>"$work/TELVARN.LIS"
[ "$(wc -l <"$work/sorted")" -eq $entries ] || { echo "short dictionary" >&2; exit 1; }

(cd "$work" && "$exe") | tail -n 1
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 3 --runs 20 -N \
    "$exe $work/TELVARN.LIS" \
    "env LC_ALL=C sort -c -u $work/sorted"
else
  for cmd in "$exe $work/TELVARN.LIS" "env LC_ALL=C sort -c -u $work/sorted"; do
    echo "$cmd"; /usr/bin/time -f '  %e s' $cmd >/dev/null
  done
fi
for cmd in "$exe $work/TELVARN.LIS" "env LC_ALL=C sort -c -u $work/sorted"; do
  /usr/bin/time -f "peak memory %M KiB: $cmd" $cmd >/dev/null
done
