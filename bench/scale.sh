#!/usr/bin/env bash
# bench/scale.sh: the programs at scale, each result checked against ordinary
# tools, with the time and the peak memory of every run.
#
#   bench/scale.sh [--bin DIR] [--scratch DIR] [--gigabytes N]
#
#   --bin DIR      where the programs are (default build/bin of the repository)
#   --scratch DIR  where the data is made (default ${TMPDIR:-/tmp}/telvarn-scale;
#                  never the repository); it is made anew on every run
#   --gigabytes N  the size of the large document (default 1)
#
# What runs:
#   1. telvarn on a document of N GB (real words of the default dictionary,
#      misspelled ones among them, in mixed case between punctuation);
#   2. telvarn on documents of 250,000, 500,000 and 1,000,000 distinct words;
#   3. dictupdate on dictionaries of 250,000, 500,000 and 1,000,000 entries,
#      with a list of some 16 KB of insertions and deletions;
#   4. dictcheck on the same dictionaries, and on one with a pair swapped.
# The misspelling lists are compared with tr | sort | comm, the statistics with
# awk, the updated dictionaries with comm, the order checks with sort -c.  Each
# size ladder also says how the time grows from 250,000 to 1,000,000: about 4
# is linear, and more than 6 counts as a failure.  The run ends with status 1
# when any check fails.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
bin=$repo/build/bin
scratch=${TMPDIR:-/tmp}/telvarn-scale
gigabytes=1

usage() {
  sed -n '4,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit "${1:-2}"
}

while [ $# -gt 0 ]; do
  case $1 in
    --bin) [ $# -ge 2 ] || usage; bin=$2; shift ;;
    --scratch) [ $# -ge 2 ] || usage; scratch=$2; shift ;;
    --gigabytes) [ $# -ge 2 ] || usage; gigabytes=$2; shift ;;
    -h|--help) usage 0 ;;
    *) echo "bench/scale.sh: unknown argument $1" >&2; usage ;;
  esac
  shift
done

case $(cd "$(dirname "$scratch")" 2>/dev/null && pwd)/ in
  "$repo"/*) echo "bench/scale.sh: the scratch folder must lie outside the repository" >&2; exit 2 ;;
esac
for p in telvarn dictupdate dictcheck; do
  [ -x "$bin/$p" ] || { echo "bench/scale.sh: no $bin/$p (build first)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench/scale.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 2; }

export LC_ALL=C
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
failures=0
results=$scratch/results.txt
: >"$results"

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# timed NAME DIR COMMAND...: runs the command in DIR with its output in
# NAME.out and records "NAME seconds max-RSS-KB"; the seconds are left in
# $seconds.  A status other than 0 is a failure.
timed() {
  local name=$1 dir=$2 status=0 rss start end
  shift 2
  start=$EPOCHREALTIME
  (cd "$dir" && exec /usr/bin/time -f '%M' -o "$scratch/$name.time" "$@" \
     >"$scratch/$name.out" </dev/null) || status=$?
  end=$EPOCHREALTIME
  [ "$status" = 0 ] || fail "$name: exit status $status"
  rss=$(tail -n 1 "$scratch/$name.time")
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  printf '%-28s %9.3f s %9d KB\n' "$name" "$seconds" "$rss" | tee -a "$results"
}

# growth NAME T250 T1M: the time at 1,000,000 over the time at 250,000.
growth() {
  local ratio
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.1f", (a > 0 ? b / a : 0) }')
  echo "$1: 250k -> 1M takes ${ratio}x the time" | tee -a "$results"
  awk -v r="$ratio" -v a="$2" 'BEGIN { exit !(a >= 0.005 && r > 6) }' && fail "$1 grows faster than linear"
  return 0
}

# The misspelling list that the checker must write for the words of TEXT,
# from the dictionary cut to 16 bytes, into NAME.expected, and the distinct
# words into NAME.words.  The documents hold words of letters only, each at
# most 16 long, so tr cuts them as the checker does.
expected_list() {
  local text=$1 name=$2
  tr -cs 'A-Za-z' '\n' <"$text" | tr 'A-Z' 'a-z' | awk 'length($0) >= 2' | sort -u >"$name.words"
  tr -d '\r' <TELVARN.LIS | tr -d '\032' | cut -c1-16 | sort -u >dictionary.words
  comm -23 "$name.words" dictionary.words |
    awk '{ printf "%s\r\n", $0 } END { printf "\032" }' >"$name.expected"
}

# check_run TEXT NAME TOTAL: the misspelling list NAME.MIS and the statistics
# in NAME.out of a run over TEXT (or over copies of it).
check_run() {
  local text=$1 name=$2 total=$3 unique errors
  expected_list "$text" "$name"
  unique=$(wc -l <"$name.words")
  errors=$(tr -cd '\n' <"$name.expected" | wc -c)
  cmp -s "$name.MIS" "$name.expected" || fail "$name: misspelling list differs"
  grep -q "^    Total words:     $total"$'\r'"\$" "$name.out" || fail "$name: total words (want $total)"
  grep -q "^    Unique words:    $unique"$'\r'"\$" "$name.out" || fail "$name: unique words (want $unique)"
  grep -q "^    Spelling errors: $errors"$'\r'"\$" "$name.out" || fail "$name: errors (want $errors)"
}

cp "$repo/data/TELVARN.LIS" TELVARN.LIS

# ---- 1. the large document -------------------------------------------------
# A base text of about 4 MB, repeated: words of letters only, one in nine
# misspelled (a letter doubled), in mixed case between punctuation.
tr -d '\r\032' <TELVARN.LIS | grep -x '[a-z]\{2,16\}' >plain.words
awk 'BEGIN { srand(7) }
  { w[n++] = $0 }
  END {
    split(" |, |. |\r\n| a | 1995 | -- |; ", sep, "|")
    for (i = 0; i < 600000; i++) {
      x = w[int(rand() * n)]
      if (i % 9 == 4 && length(x) <= 14) x = x substr(x, length(x), 1) "q"
      if (i % 7 == 0) x = toupper(substr(x, 1, 1)) substr(x, 2)
      if (i % 31 == 0) x = toupper(x)
      printf "%s%s", x, sep[i % 8 + 1]
    }
  }' plain.words >base.txt
base_total=$(tr -cs 'A-Za-z' '\n' <base.txt | awk 'length($0) >= 2' | wc -l)
repeats=$(awk -v g="$gigabytes" -v b="$(wc -c <base.txt)" 'BEGIN { r = int(g * 1073741824 / b + 0.5); print (r < 1 ? 1 : r) }')
for i in $(seq "$repeats"); do cat base.txt; done >BIG.TXT
echo "large document: $(wc -c <BIG.TXT) bytes, $repeats copies of a $(wc -c <base.txt)-byte text" | tee -a "$results"
timed BIG . "$bin/telvarn" BIG.TXT
check_run base.txt BIG $((base_total * repeats))
rm -f BIG.TXT

# ---- 2. many distinct words ----------------------------------------------------
# Five-letter words i * 7919 in base 26: distinct for distinct i.
declare -A check_time
for n in 250000 500000 1000000; do
  awk -v n="$n" 'BEGIN {
    for (i = 0; i < n; i++) {
      v = (i * 7919) % 11881376; w = ""
      for (k = 0; k < 5; k++) { w = sprintf("%c", 97 + v % 26) w; v = int(v / 26) }
      if (i % 5 == 0) w = toupper(substr(w, 1, 1)) substr(w, 2)
      printf "%s%s", w, (i % 12 == 11 ? "\r\n" : " ")
    }
  }' >"D$n.TXT"
  timed "D$n" . "$bin/telvarn" "D$n.TXT"
  check_time[$n]=$seconds
  check_run "D$n.TXT" "D$n" "$n"
  grep -q "^    Unique words:    $n"$'\r'"\$" "D$n.out" || fail "D$n: not $n distinct words"
done
growth "telvarn, distinct words" "${check_time[250000]}" "${check_time[1000000]}"

# ---- 3 and 4. large dictionaries ------------------------------------------------
declare -A update_time order_time
for n in 250000 500000 1000000; do
  dir=U$n
  mkdir "$dir"
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "w%07d\r\n", 2 * i; printf "\032" }' \
    >"$dir/TELVARN.LIS"
  # Some 1,400 words spread over the first three quarters: every other one is
  # in the dictionary (deleted), the others are not (inserted); the rest of
  # the dictionary goes by the tail copy.
  awk -v n="$n" 'BEGIN {
    for (k = 0; k < 1400; k++) {
      i = int(k * (n * 3 / 4) / 1400)
      printf "w%07d\r\n", 2 * i + (k % 2)
    }
    printf "\032"
  }' >"$dir/NEW.MIS"
  cp "$dir/TELVARN.LIS" "D$n.LIS"
  tr -d '\r\032' <"$dir/TELVARN.LIS" >"$dir/old.words"
  tr -d '\r\032' <"$dir/NEW.MIS" >"$dir/new.words"
  timed "update-$n" "$dir" "$bin/dictupdate" NEW.MIS
  update_time[$n]=$seconds
  comm -3 "$dir/old.words" "$dir/new.words" | tr -d '\t' >"$dir/expected.words"
  awk '/^\032/ { exit } { sub(/\r$/, ""); print }' "$dir/TELVARN.LIS" >"$dir/result.words"
  cmp -s "$dir/result.words" "$dir/expected.words" || fail "update-$n: dictionary differs from comm"
  deletions=$(comm -12 "$dir/old.words" "$dir/new.words" | wc -l)
  [ "$(grep -c '^Deleting word  ' "update-$n.out")" = "$deletions" ] ||
    fail "update-$n: not $deletions deletions"
  [ ! -e "$dir/TELVARN.LIS.JNL" ] || fail "update-$n: journal left behind"

  timed "order-$n" . "$bin/dictcheck" "D$n.LIS"
  order_time[$n]=$seconds
  tr -d '\r\032' <"D$n.LIS" | sort -c -u 2>/dev/null || fail "order-$n: sort -c finds disorder"
  [ "$(cat "order-$n.out")" = "CHECKING  D$n.LIS"$'\r\n'"Dictionary contains $n words."$'\r' ] ||
    fail "order-$n: output"
  # One pair swapped: dictcheck reports exactly it, and sort -c finds it too.
  awk -v n="$n" 'BEGIN {
    for (i = 0; i < n; i++) printf "w%07d\r\n", 2 * (i == n / 2 ? i + 1 : i == n / 2 + 1 ? i - 1 : i)
    printf "\032"
  }' >"S$n.LIS"
  timed "order-swapped-$n" . "$bin/dictcheck" "S$n.LIS"
  pair=$(printf 'w%07d  w%07d' $((n + 2)) "$n")
  [ "$(grep -c '^w' "order-swapped-$n.out")" = 1 ] && grep -q "^$pair"$'\r'"\$" "order-swapped-$n.out" ||
    fail "order-swapped-$n: the pair"
  ! tr -d '\r\032' <"S$n.LIS" | sort -c -u 2>/dev/null || fail "order-swapped-$n: sort -c finds no disorder"
  rm -rf "$dir" "D$n.LIS" "S$n.LIS" "D$n.TXT"
done
growth "dictupdate" "${update_time[250000]}" "${update_time[1000000]}"
growth "dictcheck" "${order_time[250000]}" "${order_time[1000000]}"

echo
if [ $failures -eq 0 ]; then
  echo "every result matches ($results)"
else
  echo "$failures check(s) failed"
  exit 1
fi
