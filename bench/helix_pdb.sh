#!/usr/bin/env bash
# Writes a synthetic PDB file of one chain of N alpha-carbon records along a
# helix whose radius swells and shrinks slowly (neighbours about 3.8 Å apart),
# for measuring time and memory at chain lengths no real entry has.
#
#   bench/helix_pdb.sh N [CHAIN] > helix.pdb
#
# Residue numbers count from 1 and, past 9999, go round in their four
# columns; serial numbers go round past 99999; the helix starts again every
# 6000 residues, so that z stays within its eight columns. Kirv reads every
# record.
set -euo pipefail
n="${1:?number of residues}"
chain="${2:-A}"
awk -v n="$n" -v chain="$chain" 'BEGIN {
  printf "HEADER    SYNTHETIC HELIX                         01-JAN-00   HLX%c              \n", chain
  split("ALA GLY LEU SER VAL ASP LYS PHE", names, " ")
  for (i = 0; i < n; ++i) {
    t = 1.7 * i
    r = 2.3 + 0.3 * sin(0.37 * i)
    printf "ATOM  %5d  CA  %3s %c%4d    %8.3f%8.3f%8.3f  1.00  0.00           C  \n",
           (i + 1) % 100000, names[i % 8 + 1], chain, (i + 1) % 10000,
           r * cos(t), r * sin(t), 1.5 * (i % 6000)
  }
  printf "END   %74s\n", ""
}'
