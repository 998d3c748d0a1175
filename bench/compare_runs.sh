#!/usr/bin/env bash
# Runs a fixed matrix of valid runs with two Kirv binaries and compares what
# each run left: standard output, standard error, exit status and every file
# it wrote, byte for byte. For checking that a change to the program leaves
# the results of valid runs exactly as they were.
#
#   bench/compare_runs.sh OLD_KIRV NEW_KIRV [RESULT_DIR]
#
# Environment: DATA (folder of the structures, default bench/data of this
# tree), HPV (1hpv from pymol-data, default
# /usr/share/pymol/data/tut/1hpv.pdb), IGNORE_PDB_COLUMNS (unset by
# default: everything is compared). IGNORE_PDB_COLUMNS=FIRST-LAST, such as
# 55-66, blanks columns FIRST to LAST (counted from 1) of every ATOM line of
# every file whose name ends in .pdb that a run left, in both trees, before
# they are compared: for a change that is meant to alter those columns of
# the PDB results and nothing else; a line naming them is printed first.
# Prints one line per run and a last line "N runs, M differ"; exits with 1
# when any run differs. The two result trees are kept in RESULT_DIR (default
# a temporary folder, removed).
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
old="${1:?old Kirv binary}"
new="${2:?new Kirv binary}"
[[ "$old" == /* ]] || old="$PWD/$old"
[[ "$new" == /* ]] || new="$PWD/$new"
D="${DATA:-$repo/bench/data}"
[[ "$D" == /* ]] || D="$PWD/$D"
D="$(cd "$D" && pwd)"
E="${HPV:-/usr/share/pymol/data/tut/1hpv.pdb}"
for f in "$old" "$new"; do [[ -x "$f" ]] || { echo "no binary at $f" >&2; exit 1; }; done
ignored="${IGNORE_PDB_COLUMNS:-}"
if [[ -n "$ignored" ]]; then
  if [[ ! "$ignored" =~ ^([0-9]+)-([0-9]+)$ ]] || ((10#${BASH_REMATCH[1]} < 1)) ||
    ((10#${BASH_REMATCH[1]} > 10#${BASH_REMATCH[2]})); then
    echo "IGNORE_PDB_COLUMNS is FIRST-LAST with 1 <= FIRST <= LAST, such as 55-66, not $ignored" >&2
    exit 1
  fi
  ignore_first=$((10#${BASH_REMATCH[1]}))
  ignore_last=$((10#${BASH_REMATCH[2]}))
fi
[[ -r "$E" ]] || { echo "no 1hpv at $E (apt-get install pymol-data)" >&2; exit 1; }

if [[ $# -ge 3 ]]; then
  results="$3"
  mkdir -p "$results"
else
  results="$(mktemp -d)"
  trap 'rm -rf "$results"' EXIT
fi
results="$(cd "$results" && pwd)"

# Shared inputs made once, read by both binaries from the same paths.
inputs="$results/inputs"
rm -rf "$inputs" && mkdir -p "$inputs"
# A pocket file from 1hpv: chain A residues 20-34 as pocket 1, 76-90 as
# pocket 2, chain B residues 20-34 as pocket 3; the pocket number in column
# 67 onwards.
awk 'substr($0,1,6)=="ATOM  " {
       c = substr($0,22,1); r = substr($0,23,4) + 0; p = 0
       if (c == "A" && r >= 20 && r <= 34) p = 1
       else if (c == "A" && r >= 76 && r <= 90) p = 2
       else if (c == "B" && r >= 20 && r <= 34) p = 3
       if (p) printf "%-66s %4d\n", substr($0,1,66), p }' "$E" >"$inputs/hpv.poc"
# A HEADER-less copy of chain B of 1hpv, and a file with three structures
# joined by END lines.
grep '^ATOM  .\{15\}B' "$E" >"$inputs/plainB.pdb"
cp "$E" "$inputs/hpv_copy.pdb"
# 1hpv with hybrid-36 serials in chain A: "zzzzz", the last five-column
# value, on its 10th atom and "A0011" to "A0019" on the next ones.
awk 'substr($0,1,6)=="ATOM  " && substr($0,22,1)=="A" {
       n++
       if (n == 10) $0 = substr($0,1,6) "zzzzz" substr($0,12)
       else if (n > 10 && n < 20) $0 = substr($0,1,6) sprintf("A00%02d", n) substr($0,12) }
     { print }' "$E" >"$inputs/hybrid.pdb"

# 1hpv with the chain identifiers a and b in lower case.
awk 'substr($0,1,6)=="ATOM  " { c = substr($0,22,1)
       if (c == "A") c = "a"; else if (c == "B") c = "b"
       $0 = substr($0,1,21) c substr($0,23) }
     { print }' "$E" >"$inputs/lower.pdb"

cases=(
  # pairwise, both outputs, every level
  'K "$E:A" "$E:B" --output-solution ab.sol --output-pdb ab.pdb'
  'K -d 5 "$E:A" "$E:B" --output-solution ab.sol --output-pdb ab.pdb'
  'K -d 0 "$E:A" "$E:B"'
  'K -d 1 "$E:A" "$E:B"'
  'K -d 2 "$E:A" "$E:B"'
  'K -d 3 --nologo "$E:A" "$E:B"'
  'K -d 5 --sequential-order "$E:A" "$E:B" --output-solution s.sol --output-pdb s.pdb'
  'K -d 5 "$D/1tim.pdb:A" "$D/8tim.pdb:A" --output-solution t.sol --output-pdb t.pdb'
  'K -d 5 "$D/1tim.pdb:#2" "$D/8tim.pdb:b:10:200"'
  'K -d 5 "$D/3cna_chainA.pdb" "$D/2pel_chainA.pdb" --output-solution c.sol'
  'K -d 5 --sequential-order "$D/3cna_chainA.pdb" "$D/2pel_chainA.pdb" --output-pdb c.pdb'
  'K -d 5 "$D/d1mbaa_.pdb" "$D/d1asha_.pdb" --heuristic-start 4'
  'K -d 5 --annealing "$D/d1mbaa_.pdb" "$D/d1ecaa_.pdb"'
  'K -d 5 --annealing --annealing-initial 10 --annealing-rate 0.9 "$E:A:30:80" "$E:B"'
  'K -d 5 --annealing --annealing-initial 1e3 --annealing-rate 0.99 "$E:A:10:40" "$E:B:10:40"'
  'K -d 5 --annealing --annealing-initial 0.005 "$E:A" "$E:B"'
  'K -d 5 -l 4 "$D/d1h97a_.pdb" "$D/d1asha_.pdb"'
  'K -d 5 -b "$E:A:1:10" "$E:B:1:10"'
  'K -d 5 -b "$E:A:1:8" "$E:B:1:8"'
  'K -d 5 "$E:A:1:8" "$E:B:40:48"'
  'K -d 5 "$E:A:-5:-1" "$E:B"'
  'K -d 5 "$E:A::50" "$E:B:0:0"'
  'K -d 5 "$E:#2:0:50" "$E:#1"'
  'K -d 5 "$inputs/plainB.pdb" "$E:A"'
  'K -d 5 "$E:ab:1:60:x" "$E:b"'
  # multiple
  'K -d 5 "$D/d1mbaa_.pdb" "$D/d1asha_.pdb" "$D/d1ecaa_.pdb" "$D/d1h97a_.pdb" --output-solution m.sol --output-pdb m.pdb'
  'K "$E:A" "$E:B" "$E:A:10:90" --output-pdb m3.pdb'
  # evaluate and improve, with and without an alignment section, in place
  'K "$E:A" "$E:B" --output-solution ab.sol >/dev/null && K -d 5 --evaluate ab.sol "$E:A" "$E:B" --output-solution e.sol --output-pdb e.pdb'
  'K "$E:A" "$E:B" --output-solution ab.sol >/dev/null && K -d 5 --improve ab.sol "$E:A" "$E:B" --output-solution ab.sol'
  'K "$D/d1mbaa_.pdb" "$D/d1asha_.pdb" --output-solution g.sol >/dev/null && sed "/\[Alignment\]/,+9d" g.sol >t.sol && K -d 5 --evaluate t.sol "$D/d1mbaa_.pdb" "$D/d1asha_.pdb"'
  'K "$D/d1mbaa_.pdb" "$D/d1asha_.pdb" --output-solution g.sol >/dev/null && sed "/\[Alignment\]/,+9d" g.sol >t.sol && K -d 5 --improve t.sol "$D/d1mbaa_.pdb" "$D/d1asha_.pdb" --output-pdb i.pdb'
  'printf "[Alignment]\n 0 1 2 -1 -1 5\n[Translation]\n 0 0 0\n[Rotation]\n 1 0 0\n 0 1 0\n 0 0 1\n" >short.sol && K -d 5 --evaluate short.sol "$E:A" "$E:B"'
  # pockets
  'K -d 5 -p "$inputs/hpv.poc:1" "$inputs/hpv.poc:3:B"'
  'K -d 5 -p "$inputs/hpv.poc:#1:A" "$inputs/hpv.poc:#3:b" --output-pdb p.pdb --output-solution p.sol'
  'K -d 5 -p "$inputs/hpv.poc:1" "$inputs/hpv.poc:2" "$inputs/hpv.poc:3:B"'
  'K -d 5 -p "$inputs/hpv.poc:-1" "$inputs/hpv.poc"'
  # extract
  'K -d 5 --extract "$E:A" "$D/1tim.pdb:B" "$inputs/plainB.pdb"'
  'K --extract -p "$inputs/hpv.poc:2"'
  # configuration file, help, no input, a pipe as input
  'printf "lambda = 5\nnologo = true\n" >k.cfg && K -c k.cfg -d 5 "$E:A" "$E:B"'
  'printf "debug = 5\n" >Kirv.cfg && K "$E:A:1:50" "$E:B:1:50"'
  'K --help'
  'K'
  'mkfifo in.pdb && { cat "$E" >in.pdb & } && K -d 5 in.pdb:A "$E:B:20:60"; rm in.pdb'
  'K -d 5 -p "$inputs/hpv.poc:-1" "$inputs/hpv.poc:3:B" -c <(printf "lambda = 5\n")'
  # transforms in every form "%lf" reads, sections cut short, CRLF lines
  'printf "[Translation]\n 0x1p-4 -0.5e0 +1E-3\n[Rotation]\n 1 0 0\n 0 1 0\n 0 0 1\n" >h.sol && K -d 5 --evaluate h.sol "$E:A" "$E:B" --output-pdb h.pdb --output-solution h2.sol'
  'printf "[Translation]\n 0.5 0 0\n[Rotation]\n 1 0 0\n 0 1" >r.sol && K -d 5 --improve r.sol "$E:A" "$E:B" --output-solution r2.sol'
  'printf "[Alignment]\n 0 1 2 3 4 5 6 7 8 9\n[Translation]\n[Rotation]\n 1 0 0\n" >et.sol && K -d 5 --evaluate et.sol "$E:A" "$E:B" --output-pdb et.pdb'
  'K "$E:A" "$E:B" --output-solution ab.sol >/dev/null && sed "s/\$/\r/" ab.sol >crlf.sol && K -d 5 --evaluate crlf.sol "$E:A" "$E:B"'
  'K "$E:A" "$E:B" --output-solution ab.sol >/dev/null && sed "/\[Alignment\]/,+6d" ab.sol >tr.sol && K -d 5 --improve tr.sol "$E:A" "$E:B" --output-solution tr2.sol'
  # hybrid-36 serials up to "zzzzz"; a result that fits under a file-size limit
  'K -d 5 "$inputs/hybrid.pdb:A" "$E:B" --output-pdb hy.pdb && K --extract hy.pdb:A'
  'ulimit -f 2000 && K "$E:A" "$E:B" --output-pdb lim.pdb --output-solution lim.sol'
  # chains with lower-case identifiers, by default and by #k
  'K -d 5 "$inputs/lower.pdb" "$inputs/lower.pdb:#2" --output-pdb low.pdb && K -d 5 --extract "$inputs/lower.pdb:#2"'
  # outputs that replace files: directly, through a link, with their modes
  'K "$E:A" "$E:B" --output-solution re.sol --output-pdb re.pdb >/dev/null && chmod 640 re.pdb && ln -s re.sol link.sol && K -d 5 "$E:A" "$E:B" --output-solution link.sol --output-pdb re.pdb && stat -c "%a %F %h" re.pdb link.sol re.sol'
  'K --extract "$E:A" "$E:B" >/dev/null && K -d 5 --extract "$E:A" "$E:B" && ls -a'
  # new outputs under a umask, through a link to a file not there yet, in a folder
  'umask 027 && mkdir sub && ln -s sub/t.sol l.sol && K -d 5 "$E:A" "$E:B" --output-solution l.sol --output-pdb sub/n.pdb && stat -c "%a %F %h" sub/t.sol sub/n.pdb l.sol && ls -a sub'
  # an output that a FIFO reader takes, and outputs into /dev/null
  'mkfifo o.fifo && { cat o.fifo >got.pdb & } && K -d 4 "$E:A" "$E:B" --output-pdb o.fifo --output-solution /dev/null; wait; rm o.fifo'
  # a copy of the input under another name; refusals that stay as they were
  'K -d 5 "$inputs/hpv_copy.pdb:A" "$E:B" --output-pdb hpv_out.pdb'
  'K "$E:A"'
  'K "$E:Q" "$E:B"'
  'K no_such_file.pdb "$E:B"'
  'K --lambda nan "$E:A" "$E:B"'
  'K "$E:A" "$E:B" --output-pdb no/such/dir/x.pdb'
  'K --evaluate missing.sol "$E:A" "$E:B"'
)

run_all() {
  local binary="$1" tree="$2"
  rm -rf "$tree" && mkdir -p "$tree"
  local i=0
  for c in "${cases[@]}"; do
    i=$((i + 1))
    local dir="$tree/$(printf %02d $i)"
    mkdir -p "$dir/files"
    (
      cd "$dir/files"
      K() { "$binary" "$@"; }
      export -f K 2>/dev/null || true
      set +e
      E="$E" D="$D" inputs="$inputs" binary="$binary" \
        bash -c "K() { \"\$binary\" \"\$@\"; }; $c" >"../stdout" 2>"../stderr"
      echo $? >"../status"
    )
    printf '%s\n' "$c" >"$dir/case"
    # processor times differ from run to run
    sed -i -E 's/^(TIMER [0-9]+: .* = )[0-9.]+( seconds)$/\1<time>\2/' "$dir/stderr"
  done
}

run_all "$old" "$results/old"
run_all "$new" "$results/new"

# Columns FIRST-LAST of the ATOM lines of the PDB files blanked (as far
# as each line reaches), every other byte kept, a last line without its
# line break included; each file is rewritten where it is, its mode kept.
if [[ -n "$ignored" ]]; then
  scratch="$results/blanked.tmp"
  while IFS= read -r -d '' f; do
    perl -pe '
      BEGIN { ($first, $last) = splice(@ARGV, 0, 2) }
      if (substr($_, 0, 6) eq "ATOM  ") {
        my $break = s/\n\z// ? "\n" : "";
        my $end = length($_) < $last ? length($_) : $last;
        substr($_, $first - 1, $end - $first + 1) = " " x ($end - $first + 1) if $end >= $first;
        $_ .= $break;
      }' "$ignore_first" "$ignore_last" "$f" >"$scratch"
    cat "$scratch" >"$f"
  done < <(find "$results/old" "$results/new" -type f -name '*.pdb' -print0)
  rm -f "$scratch"
  echo "columns $ignore_first-$ignore_last of the ATOM lines of the .pdb files blanked"
fi

total=${#cases[@]}
differ=0
for ((i = 1; i <= total; i++)); do
  n="$(printf %02d $i)"
  if diff -r "$results/old/$n" "$results/new/$n" >/dev/null; then
    echo "same   $n: ${cases[$((i - 1))]}"
  else
    echo "DIFFER $n: ${cases[$((i - 1))]}"
    differ=$((differ + 1))
  fi
done
echo "$total runs, $differ differ"
[[ $differ -eq 0 ]]
