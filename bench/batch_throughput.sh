#!/usr/bin/env bash
# Batch use: `kelvaro < answers > out` with 100,000 passes of realistic
# answers, against an awk program that reads the same answers and writes the
# same lines with the same figures, and against cat copying an output file of
# the same size. All three are measured in this one run; the ratios are what
# counts. The target is kelvaro within 2x of cat on a quiet machine (1.5 to
# aim for): the time cat takes to write the output to a file leaves no room
# for a tenfold lead over awk there, which is shown for comparison.
#
#   bench/batch_throughput.sh [path/to/kelvaro] [passes]
set -euo pipefail
kelvaro=${1:-build/kelvaro}
passes=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v passes="$passes" -f "$(dirname "$0")/batch_answers.awk" > "$work/answers"

cat > "$work/report.awk" <<'AWK'
function line(text) { printf "%s\r\n", text }
function num(v) { return (v < 0 ? "" : " ") sprintf("%.7g", v) " " }
BEGIN { RS = "\r" }
{
    answer[n++ % 5] = $0
    if (n % 5 != 0) next
    name = answer[0]; p = answer[1] + 0; h = answer[2] + 0; l = answer[3] + 0
    for (i = 0; i < 4; i++) line("")
    line("                  Kelvaro"); line(""); line("")
    line("                                           Kelvaro, version 1.0")
    line("                                           Compares a stock with its")
    line("                                           past five-year HIGH and LOW.")
    line("                                           Answer each question at the ?")
    line(""); line("")
    line("             Compare your favorite stocks with their")
    line("             past HIGHs and LOWs. ")
    line("")
    line("  Enter name or symbol of stock"); line("? " name)
    line("  Enter present value of this stock"); line("? " answer[1])
    line("  5 year HIGH "); line("? " answer[2])
    line("  5 year LOW  "); line("? " answer[3])
    line(""); line(""); line("")
    line(name " is, at this time, selling for" num(p))
    line(""); line("")
    line("                          (1)  " num(100 - p * 100 / h) "% below it's past 5 year HIGH")
    line("")
    line("  and it's 5 yr. LOW is   (2)  " num(100 - l * 100 / p) "% below it's present value")
    line(""); line("")
    line("    If both 1 and 2 are low, stock is very STABLE")
    line("    If both 1 and 2 are high, stock has great fluctuations")
    line("    If 1 is a low percentage, now could be a good time to SELL")
    line("    If 2 is a low percentage, now could be a good time to BUY")
    line(""); line("")
    line("  These figures are only mathamatical calculations, and are to be used only")
    line("as such. Buying and selling depends on programs like this, plus much more  ")
    line("investigation and work. The human element is a large factor in stock trading.")
    line("I assume no responsibility for your portfolio. I do wish you the best of luck")
    line("on Wall Street.... Tobrenik")
    line("")
    line("                         Please use the print screen key to print this screen")
    line("                         Do you want to figure another stock  (Y/N) ?")
    line("? " answer[4])
}
AWK

. "$(dirname "$0")/timing.sh"
run_kelvaro() { "$kelvaro" < "$work/answers" > "$work/kelvaro.out"; }
run_awk() { awk -f "$work/report.awk" "$work/answers" > "$work/awk.out"; }
run_cat() { cat "$work/kelvaro.out" > "$work/cat.out"; }

t_kelvaro=$(best run_kelvaro)
t_awk=$(best run_awk)
t_cat=$(best run_cat)

if cmp -s "$work/kelvaro.out" "$work/awk.out"; then same=yes; else same=no; fi
printf 'passes: %d, output: %d bytes, awk output identical: %s\n' "$passes" "$(stat -c %s "$work/kelvaro.out")" "$same"
printf 'kelvaro %.3f s (%.0f passes/s), awk %.3f s, cat %.3f s\n' "$t_kelvaro" "$(calc "$passes / $t_kelvaro")" "$t_awk" "$t_cat"
printf 'awk / kelvaro = %.1f, kelvaro / cat = %.2f (target <= 2)\n' \
    "$(calc "$t_awk / $t_kelvaro")" "$(calc "$t_kelvaro / $t_cat")"
