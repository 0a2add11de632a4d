#!/usr/bin/env bash
# The Wii Remote rule: well-formed, ordered before the seat rules, and it
# tags the hidraw node of a remote of either product (0306, and 0330 of the
# Wii Remote Plus) on any bus for the seat while it leaves every other
# device, the remotes' other nodes and any third product alone.
set -uo pipefail
rules=$1
checker=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$checker" "$rules" || fail "the rule file is not well-formed"

name=${rules##*/}
if ! [[ $name =~ ^([0-9][0-9])-.*\.rules$ ]]; then
  fail "$name is not named NN-name.rules"
elif [ $((10#${BASH_REMATCH[1]})) -ge 73 ]; then
  fail "$name sorts after the seat rules (73), so its tag would not become an ACL"
fi

if grep -Eq '(^|[ ,])(MODE|GROUP|OWNER)[[:space:]]*:?=' "$rules"; then
  fail "the rules set a mode, group or owner; access is only for the seat, through uaccess"
fi

# A small udev: the match keys this file may use, against a device given as
# "kernel subsystem" of the node followed by its parents, nearest first.
# KERNEL and SUBSYSTEM look at the node, KERNELS and SUBSYSTEMS at the node
# or one parent (the same one for both). Prints the tags the rules add.
pair_re='^[[:space:]]*([A-Z]+)(\{[^}]*\})?[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*"([^"]*)"[[:space:]]*,?'

matches() {  # value op patterns
  local value=$1 op=$2 pattern hit=1
  local IFS='|'
  for pattern in $3; do
    # shellcheck disable=SC2053
    [[ $value == $pattern ]] && hit=0
  done
  if [ "$op" = "==" ]; then return $hit; else return $((1 - hit)); fi
}

tags_for() {  # device-node parents...
  local node=$1; shift
  local chain=("$node" "$@") rule rest key op value entry
  local -a parent_keys tags=()
  while IFS= read -r rule || [ -n "$rule" ]; do
    [[ $rule =~ ^[[:space:]]*(#.*)?$ ]] && continue
    rest=$rule ok=1 parent_keys=() rule_tags=()
    while [[ $rest =~ $pair_re ]]; do
      key=${BASH_REMATCH[1]} op=${BASH_REMATCH[3]} value=${BASH_REMATCH[4]}
      rest=${rest:${#BASH_REMATCH[0]}}
      case "$key/$op" in
        KERNEL/==|KERNEL/!=) matches "${node% *}" "$op" "$value" || ok=0 ;;
        SUBSYSTEM/==|SUBSYSTEM/!=) matches "${node#* }" "$op" "$value" || ok=0 ;;
        KERNELS/==|SUBSYSTEMS/==) parent_keys+=("$key" "$value") ;;
        TAG/+=) rule_tags+=("$value") ;;
        *) echo "the test's udev does not know $key$op; extend it" >&2; return 2 ;;
      esac
    done
    if [ ${#parent_keys[@]} -gt 0 ] && [ "$ok" -eq 1 ]; then
      ok=0
      for entry in "${chain[@]}"; do
        local i all=1
        for ((i = 0; i < ${#parent_keys[@]}; i += 2)); do
          case ${parent_keys[i]} in
            KERNELS) matches "${entry% *}" == "${parent_keys[i + 1]}" || all=0 ;;
            SUBSYSTEMS) matches "${entry#* }" == "${parent_keys[i + 1]}" || all=0 ;;
          esac
        done
        [ "$all" -eq 1 ] && { ok=1; break; }
      done
    fi
    [ "$ok" -eq 1 ] && tags+=("${rule_tags[@]}")
  done < "$rules"
  echo "${tags[*]}"
}

# Each case: expected tags | node and parents, separated by commas.
cases=(
  'uaccess|hidraw3 hidraw,0005:057E:0306.0001 hid,hci0:256 bluetooth,hci0 bluetooth,1-3:1.0 usb,1-3 usb'
  'uaccess|hidraw0 hidraw,0003:057E:0306.000A hid,2-1:1.0 usb,2-1 usb'
  'uaccess|hidraw5 hidraw,0006:057E:0306.0002 hid,uhid misc'
  '|event7 input,input25 input,0005:057E:0306.0001 hid,hci0:256 bluetooth,hci0 bluetooth'
  '|input25 input,0005:057E:0306.0001 hid,hci0:256 bluetooth'
  'uaccess|hidraw1 hidraw,0005:057E:0330.0003 hid,hci0:256 bluetooth,hci0 bluetooth'
  'uaccess|hidraw8 hidraw,0003:057E:0330.0008 hid,2-2:1.0 usb,2-2 usb'
  '|event9 input,input30 input,0005:057E:0330.0003 hid,hci0:256 bluetooth'
  '|hidraw9 hidraw,0005:057E:0307.0009 hid,hci0:256 bluetooth'
  '|hidraw10 hidraw,0005:057E:0331.000A hid,hci0:256 bluetooth'
  '|hidraw11 hidraw,0005:057E:3306.000B hid,hci0:256 bluetooth'
  '|hidraw12 hidraw,0005:1234:0330.000C hid,hci0:256 bluetooth'
  '|hidraw2 hidraw,0003:057E:2009.0004 hid,1-4:1.0 usb'
  '|hidraw4 hidraw,0003:046D:C52B.0005 hid,1-2:1.2 usb,1-2 usb'
  '|hidraw6 hidraw,0005:0306:057E.0006 hid,hci0:512 bluetooth'
  '|hidraw7 hidraw,0003:1234:0306.0007 hid,1-5:1.0 usb'
)
for entry in "${cases[@]}"; do
  expected=${entry%%|*}
  IFS=',' read -r -a device <<< "${entry#*|}"
  if ! got=$(tags_for "${device[@]}"); then
    fail "could not evaluate the rules"
    break
  fi
  [ "$got" = "$expected" ] || fail "${device[0]} under ${device[1]}: tags '${got}', expected '${expected}'"
done

[ "$failures" -eq 0 ] && echo "the Wii Remote rule tags what it should and nothing else"
[ "$failures" -eq 0 ]
