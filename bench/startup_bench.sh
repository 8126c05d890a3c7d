#!/usr/bin/env bash
# zvtool as a whole process, its start included, beside poppler's pdfsig in
# the same run:
# - `zvtool msg 10305` (one text of the message tables: the libraries are
#   loaded and bound, nothing else is read): under 50 ms per run;
# - `zvtool verify` of a one-page PDF with one signature against
#   `pdfsig` of the same file: no slower.
# Each command runs RUNS times in a row, in ROUNDS interleaved rounds; the
# median per run (and the range of the rounds) is printed per wall-clock
# second and per CPU second (user and system time of the processes). The
# targets are judged on the CPU figures, which a busy machine disturbs
# least; on a quiet machine wall and CPU agree. Exits 1 when a target is
# missed.
#   bench/startup_bench.sh BUILD_DIR
# ZV_BENCH_STARTUP_RUNS sets RUNS (default 50), ZV_BENCH_ROUNDS the rounds
# (default 5).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_workspace "${1:?usage: startup_bench.sh BUILD_DIR}" startup-bench
runs=${ZV_BENCH_STARTUP_RUNS:-50}
rounds=${ZV_BENCH_ROUNDS:-5}
limit_msg_ms=50

ZVTOOL="$zvtool" bash "$src/scripts/make-test-pki.sh" "$T/pki" >/dev/null
export PELTOAPI_STORE="$T/pki/store" PELTOAPI_TRUST="$T/pki/trust"
serial=$(openssl x509 -noout -serial -in "$T/pki/store/digsig.crt" | cut -d= -f2)
"$zvtool" sign --cert "$serial" --mode 20 "$src/fuzz/seeds/pdf/one-page.pdf" "$T/signed.pdf" >/dev/null
"$zvtool" verify "$T/signed.pdf" >/dev/null || { echo "zvtool verify does not take the signed sample" >&2; exit 1; }
pdfsig "$T/signed.pdf" | grep -q 'Signature is Valid' || { echo "pdfsig does not take the signed sample" >&2; exit 1; }

# per_run COMMAND...: "WALL CPU", milliseconds per run of COMMAND run $runs
# times in a row (its output discarded).
per_run() {
  local TIMEFORMAT='%R %U %S' out
  out=$({ time (for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done); } 2>&1)
  awk -v n="$runs" '{ printf "%.2f %.2f\n", 1000 * $1 / n, 1000 * ($2 + $3) / n }' <<<"$out"
}
# summary VALUES...: "median [min-max]".
summary() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f [%.1f-%.1f]", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

msg_wall=() msg_cpu=() verify_wall=() verify_cpu=() pdfsig_wall=() pdfsig_cpu=()
for ((r = 0; r < rounds; r++)); do
  read -r w c < <(per_run "$zvtool" msg 10305)
  msg_wall+=("$w") msg_cpu+=("$c")
  read -r w c < <(per_run "$zvtool" verify "$T/signed.pdf")
  verify_wall+=("$w") verify_cpu+=("$c")
  read -r w c < <(per_run pdfsig "$T/signed.pdf")
  pdfsig_wall+=("$w") pdfsig_cpu+=("$c")
done

missed=0
verdict() { if awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; then echo met; else echo "NOT met"; fi; }
printf 'Whole processes, ms per run (median [range] of %d rounds of %d runs), load %s:\n' "$rounds" "$runs" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  zvtool msg 10305        wall %s, CPU %s\n' "$(summary "${msg_wall[@]}")" "$(summary "${msg_cpu[@]}")"
printf '  zvtool verify (1 page)  wall %s, CPU %s\n' "$(summary "${verify_wall[@]}")" "$(summary "${verify_cpu[@]}")"
printf '  pdfsig (same file)      wall %s, CPU %s\n' "$(summary "${pdfsig_wall[@]}")" "$(summary "${pdfsig_cpu[@]}")"
msg=$(median "${msg_cpu[@]}")
verify=$(median "${verify_cpu[@]}")
pdfsig=$(median "${pdfsig_cpu[@]}")
v=$(verdict "$msg" "$limit_msg_ms")
printf '  target zvtool msg under %d ms per CPU: %s ms (%s)\n' "$limit_msg_ms" "$msg" "$v"
[ "$v" = met ] || missed=1
v=$(verdict "$verify" "$pdfsig")
printf '  target zvtool verify no slower than pdfsig per CPU: %s ms against %s ms, %s (%s)\n' "$verify" "$pdfsig" \
  "$(awk -v a="$verify" -v b="$pdfsig" 'BEGIN { printf "%.2fx", a / b }')" "$v"
[ "$v" = met ] || missed=1
exit "$missed"
