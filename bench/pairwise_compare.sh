#!/usr/bin/env bash
# Pairwise speed and memory of Kirv beside TM-align (Debian package tm-align,
# command TMalign), and the growth of Kirv's time with chain length.
#
#   bench/pairwise_compare.sh [path/to/Kirv]
#
# Environment: DATA (folder of the structures, default bench/data of this
# tree), RUNS (runs per pair, default 5), GROWTH_RUNS (runs per
# length, default 3), LENGTHS (chain lengths of the growth series, default
# "100 200 300 400 500 600 700 800 900 1000"), SKIP_GROWTH=1 to leave the
# growth series out.
#
# CPU time is user + system time as /usr/bin/time reports it (10 ms steps);
# peak memory is the largest resident set of the runs. This is a benchmark,
# not a test: it prints figures and checks nothing.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
kirv="${1:-$repo/build/Kirv}"
data="${DATA:-$repo/bench/data}"
[[ "$kirv" == /* ]] || kirv="$PWD/$kirv"
[[ "$data" == /* ]] || data="$PWD/$data"
runs="${RUNS:-5}"
growth_runs="${GROWTH_RUNS:-3}"
lengths="${LENGTHS:-100 200 300 400 500 600 700 800 900 1000}"

[[ -x "$kirv" ]] || { echo "no Kirv binary at $kirv (build it, or give its path)" >&2; exit 1; }
command -v TMalign >/dev/null || { echo "TMalign missing: apt-get install tm-align" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time missing: apt-get install time" >&2; exit 1; }
[[ -d "$data" ]] || { echo "no data folder at $data (set DATA)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run: prints "<cpu seconds> <peak KiB>".
measure() {
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 ||
    { echo "failed: $*" >&2; return 1; }
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Repeats a command: prints "<median cpu> <peak KiB>".
repeat() {
  local n="$1"; shift
  : >"$work/runs"
  for ((i = 0; i < n; i++)); do measure "$@" >>"$work/runs"; done
  local cpu peak
  cpu="$(awk '{ print $1 }' "$work/runs" | median)"
  peak="$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$work/runs")"
  echo "$cpu $peak"
}

# TMalign reads the first chain of a plain file; Kirv's chain fields name it.
pairs=(
  "1tim.pdb:a 8tim.pdb:a 1tim.pdb 8tim.pdb"
  "3cna_chainA.pdb 2pel_chainA.pdb 3cna_chainA.pdb 2pel_chainA.pdb"
  "d1mbaa_.pdb d1asha_.pdb d1mbaa_.pdb d1asha_.pdb"
)

echo "Kirv beside TM-align: median CPU time of $runs runs, peak resident memory"
printf '%-34s %10s %10s %8s %12s %12s\n' "pair" "Kirv s" "TMalign s" "ratio" "Kirv KiB" "TMalign KiB"
cd "$data"
for pair in "${pairs[@]}"; do
  read -r ka kb ta tb <<<"$pair"
  read -r kcpu kmem < <(repeat "$runs" "$kirv" "$ka" "$kb")
  read -r tcpu tmem < <(repeat "$runs" TMalign "$ta" "$tb")
  ratio="$(awk -v k="$kcpu" -v t="$tcpu" 'BEGIN { if (t > 0) printf "%.2f", k / t; else print "n/a" }')"
  printf '%-34s %10s %10s %8s %12s %12s\n' "$ka / $kb" "$kcpu" "$tcpu" "$ratio" "$kmem" "$tmem"
done

# The four globins as one multiple alignment, beside the four member
# alignments it starts with (each member onto the longest, d1asha_, run
# pairwise): the five refinement passes cost the difference.
globins=(d1mbaa_.pdb d1asha_.pdb d1ecaa_.pdb d1h97a_.pdb)
read -r mcpu mmem < <(repeat "$runs" "$kirv" "${globins[@]}")
members=0
for g in "${globins[@]}"; do
  read -r gcpu _ < <(repeat "$runs" "$kirv" "$g" d1asha_.pdb)
  members="$(awk -v a="$members" -v b="$gcpu" 'BEGIN { print a + b }')"
done
echo
echo "Multiple alignment of the four globins: $mcpu s CPU, peak $mmem KiB;" \
  "the four member alignments run pairwise: $members s" \
  "(ratio $(awk -v m="$mcpu" -v p="$members" 'BEGIN { if (p > 0) printf "%.2f", m / p; else print "n/a" }'))"

[[ "${SKIP_GROWTH:-0}" == 1 ]] && exit 0

# Growth inputs: two long single chains built from real ones. Each piece is
# the " CA " trace of one chain (first model, first alternate location),
# centred and set 150 A further along x than the one before, renumbered
# 1, 2, ... in chain A; Kirv cuts residues 1..n of both.
build_chain() {
  local out="$1"; shift
  local offset=0 serial=0 residue=0
  : >"$out"
  for piece in "$@"; do
    local file="${piece%%:*}" chain="${piece#*:}"
    awk -v want="$chain" -v offset="$offset" -v serial="$serial" -v residue="$residue" '
      /^ENDMDL/ { exit }
      /^ATOM  / && substr($0, 13, 4) == " CA " {
        alt = substr($0, 17, 1); id = substr($0, 22, 1)
        if (want != "" && id != want) next
        if (want == "" ) { if (first == "") first = id; if (id != first) next }
        if (alt != " " && alt != "A") next
        n++; name[n] = substr($0, 18, 3)
        x[n] = substr($0, 31, 8) + 0; y[n] = substr($0, 39, 8) + 0; z[n] = substr($0, 47, 8) + 0
        cx += x[n]; cy += y[n]; cz += z[n]
      }
      END {
        cx /= n; cy /= n; cz /= n
        for (i = 1; i <= n; i++)
          printf "ATOM  %5d  CA  %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00\n", serial + i, name[i], \
            (residue + i) % 10000, x[i] - cx + offset, y[i] - cy, z[i] - cz
      }' "$data/$file" >>"$out"
    serial=$(wc -l <"$out")
    residue=$serial
    offset=$((offset + 150))
  done
  echo "END" >>"$out"
}
build_chain "$work/long_a.pdb" 1tim.pdb:A 1tim.pdb:B 3cna_chainA.pdb: d1mbaa_.pdb: d1ecaa_.pdb:
build_chain "$work/long_b.pdb" 8tim.pdb:A 8tim.pdb:B 2pel_chainA.pdb: d1asha_.pdb: d1h97a_.pdb:
# The same construct moved rigidly, every coordinate shaken by a fixed
# pseudo-random amount (sd 0.8 A): every length is then the same kind of
# problem, a noisy copy.
awk 'BEGIN { srand(20240601); c = cos(0.7); s = sin(0.7); c2 = cos(0.3); s2 = sin(0.3) }
  function shake() { return 0.8 * sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand()) }
  /^ATOM  / {
    x = substr($0, 31, 8) + 0; y = substr($0, 39, 8) + 0; z = substr($0, 47, 8) + 0
    x1 = c * x - s * y; y1 = s * x + c * y; z1 = z
    y2 = c2 * y1 - s2 * z1; z2 = s2 * y1 + c2 * z1
    printf "%s%8.3f%8.3f%8.3f%s\n", substr($0, 1, 30), x1 + 10 + shake(), y2 - 5 + shake(), \
      z2 + 3 + shake(), substr($0, 55)
    next
  }
  { print }' "$work/long_a.pdb" >"$work/long_a_copy.pdb"
len_a=$(grep -c '^ATOM' "$work/long_a.pdb")
len_b=$(grep -c '^ATOM' "$work/long_b.pdb")

# least-squares line through (log n, log t): t ~ c n^b
fit() {
  awk '$2 > 0 { x = log($1); y = log($2); sx += x; sy += y; sxx += x * x; sxy += x * y; k++ }
    END {
      if (k < 2) { print "power-law fit: too few timed lengths"; exit }
      b = (k * sxy - sx * sy) / (k * sxx - sx * sx)
      printf "power-law fit over %d lengths: time ~ n^%.2f\n", k, b
    }' "$1"
}

growth() {
  local title="$1" a="$2" b="$3"
  echo
  echo "Kirv's time with chain length, $title (median of $growth_runs runs)"
  printf '%8s %10s %12s\n' "n" "Kirv s" "Kirv KiB"
  : >"$work/growth"
  for n in $lengths; do
    read -r cpu mem < <(repeat "$growth_runs" "$kirv" "$a:A:1:$n" "$b:A:1:$n")
    printf '%8s %10s %12s\n' "$n" "$cpu" "$mem"
    echo "$n $cpu" >>"$work/growth"
  done
  fit "$work/growth"
}

growth "noisy rigid copy of $len_a residues of real chains, cut to 1..n" \
  "$work/long_a.pdb" "$work/long_a_copy.pdb"
growth "partner chains ($len_a and $len_b residues: 1tim/8tim A and B, 3cna/2pel, globins; pieces centred, not oriented alike), cut to 1..n" \
  "$work/long_a.pdb" "$work/long_b.pdb"
