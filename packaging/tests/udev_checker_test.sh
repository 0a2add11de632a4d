#!/usr/bin/env bash
# The rule checker accepts well-formed rules and names the fault in each
# malformed one, so that a pass of the real rule file means something.
set -uo pipefail
checker=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kyrrowen-udev-checker.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

accept=(
  'SUBSYSTEM=="hidraw", KERNELS=="*:057E:0306.*", TAG+="uaccess"'
  'SUBSYSTEM=="hidraw", KERNELS=="*:057E:0306.*|*:057E:0330.*", TAG+="uaccess"'
  'ACTION!="add|change", GOTO="kyrrowen_end"'
  'LABEL="kyrrowen_end"'
  'SUBSYSTEMS=="usb", ATTRS{idVendor}=="057e", ATTRS{idProduct}=="0306", MODE="0660", GROUP="plugdev"'
  'KERNEL=="hidraw*", ENV{ID_KYRROWEN}="1", RUN+="/bin/true", OPTIONS+="static_node=hidraw0"'
  'ENV{DEVTYPE}=="usb_device", TEST{0644}=="power/control", IMPORT{builtin}="hwdb"'
  '   SUBSYSTEM == "hidraw" ,TAG -= "seat"'
  '# a comment'
  ''
)
# Each bad rule and a word of the message it must give.
reject=(
  'SUBSYSTEM="hidraw", TAG+="uaccess"|does not take ='
  'SUBSYSTEM=="hidraw", TAG+="uaccess|not a KEY'
  'SUBSYSTEM=="hidraw" TAG+="uaccess"|separated by commas'
  'SUBSYSTEM=="hidraw", TAG+="uaccess",|comma at the end'
  'SUBSYSTEM=="hidraw", KERNELZ=="*:057E:0306.*"|unknown key KERNELZ'
  'subsystem=="hidraw"|unknown key subsystem'
  'SUBSYSTEM=="hidraw", MODE+="0666"|MODE does not take +='
  'SUBSYSTEM=="hidraw", ATTRS=="057e"|ATTRS needs {attribute}'
  'SUBSYSTEM=="hidraw", ENV{}="1"|empty {attribute}'
  'KERNEL{x}=="hidraw*"|KERNEL takes no {attribute}'
  'SUBSYSTEM=="hidraw", TAG+=uaccess|not a KEY'
  'SUBSYSTEM=="hidraw", GOTO=="end"|GOTO does not take =='
  'SUBSYSTEM=="hidraw", ==""|not a KEY'
)

n=0
for rule in "${accept[@]}"; do
  n=$((n + 1))
  printf '%s\n' "$rule" > "$work/good$n.rules"
  if ! out=$("$checker" "$work/good$n.rules" 2>&1); then
    echo "FAIL: rejected a well-formed rule: $rule"
    echo "$out"
    failures=$((failures + 1))
  fi
done

for entry in "${reject[@]}"; do
  n=$((n + 1))
  rule=${entry%|*}
  expected=${entry##*|}
  printf '%s\n' "$rule" > "$work/bad$n.rules"
  if out=$("$checker" "$work/bad$n.rules" 2>&1); then
    echo "FAIL: accepted a malformed rule: $rule"
    failures=$((failures + 1))
  elif [[ $out != *"$expected"* ]]; then
    echo "FAIL: for the rule $rule expected a message with '$expected', got: $out"
    failures=$((failures + 1))
  fi
done

# A continued line is one rule, reported at its first line.
printf '%s\n' '# head' 'SUBSYSTEM=="hidraw", \' '  TAG+="uaccess"' 'KERNEL=="x" TAG+="y"' > "$work/continued.rules"
out=$("$checker" "$work/continued.rules" 2>&1)
if [[ $out != "$work/continued.rules:4: pairs must be separated by commas" ]]; then
  echo "FAIL: a continued rule should pass and the fault be on line 4, got: $out"
  failures=$((failures + 1))
fi
printf '%s\n' 'SUBSYSTEM=="hidraw", \' > "$work/dangling.rules"
if "$checker" "$work/dangling.rules" >/dev/null 2>&1; then
  echo "FAIL: accepted a file ending in a continued line"
  failures=$((failures + 1))
fi

if "$checker" "$work/missing.rules" >/dev/null 2>&1; then
  echo "FAIL: accepted a file that does not exist"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all rule checker cases behave"
[ "$failures" -eq 0 ]
