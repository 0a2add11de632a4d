#!/usr/bin/env bash
# The programs carry Debian's hardening, read from their ELF files as
# lintian and hardening-check read them: a read-only relocation table
# (GNU_RELRO) bound at start (BIND_NOW), the stack protector's and the
# checked buffer functions' imports; and, where the compiler has
# -fcf-protection, the IBT and SHSTK marks in the objects compiled here.
#
#   hardening_test.sh CF_PROTECTION OBJECT PROGRAM...
set -uo pipefail
cf=$1 object=$2
shift 2
command -v readelf >/dev/null 2>&1 || { echo "FAIL: readelf is not installed"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$@"; do
  name=$(basename "$program")
  readelf -lW "$program" | grep -q '^ *GNU_RELRO ' || fail "$name has no GNU_RELRO segment (-z relro)"
  readelf -dW "$program" | grep -Eq '\((FLAGS|FLAGS_1)\) .*\b(BIND_NOW|NOW)\b' \
    || fail "$name is not bound at start (-z now)"
  imports=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" { print $8 }' | sed 's/@.*//')
  grep -qx '__stack_chk_fail' <<< "$imports" || fail "$name has no stack protector (-fstack-protector-strong)"
  grep -Eqx '__[a-z_]+_chk' <<< "$imports" || fail "$name calls no checked buffer function (-D_FORTIFY_SOURCE=2)"
done
if [ "$cf" = 1 ]; then
  readelf -nW "$object" | grep -Eq 'x86 feature: .*IBT.*SHSTK|x86 feature: .*SHSTK.*IBT' \
    || fail "$(basename "$object") has no IBT and SHSTK marks (-fcf-protection)"
fi
[ "$failures" -eq 0 ] && echo "the programs are hardened: relro, bind now, stack protector, fortify$([ "$cf" = 1 ] && echo ', cf-protection')"
[ "$failures" -eq 0 ]
