#!/usr/bin/env bash
# Checks the syntax of udev rule files the way udev reads them: a rule is a
# line (backslash continues it) of comma-separated KEY[{attr}]OP"value"
# pairs; each key takes only the operators udev accepts for it.
# Prints FILE:LINE: message for each fault; exits 1 if there was any.
# Where udevadm has a "verify" command, that runs as well.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 RULES-FILE..." >&2
  exit 2
fi

# Operators each key takes; "attr" says whether it needs {attr}, may take
# one, or takes none.
declare -A ops=(
  [ACTION]="== !="     [DEVPATH]="== !="    [KERNEL]="== !="
  [SUBSYSTEM]="== !="  [DRIVER]="== !="     [KERNELS]="== !="
  [SUBSYSTEMS]="== !=" [DRIVERS]="== !="    [ATTRS]="== !="
  [TAGS]="== !="       [TEST]="== !="       [PROGRAM]="== !="
  [RESULT]="== !="     [CONST]="== !="
  [NAME]="== != = :="  [SYMLINK]="== != = += -= :="
  [TAG]="== != = += -= :="                  [ENV]="== != = += :="
  [ATTR]="== != ="     [SYSCTL]="== != ="   [IMPORT]="== != ="
  [OWNER]="= :="       [GROUP]="= :="       [MODE]="= :="
  [SECLABEL]="= += :=" [RUN]="= += :="      [OPTIONS]="= += :="
  [LABEL]="="          [GOTO]="="
)
declare -A attr=(
  [ATTR]=needs [ATTRS]=needs [ENV]=needs [SYSCTL]=needs [CONST]=needs
  [SECLABEL]=needs [IMPORT]=needs [TEST]=may [RUN]=may
)

pair_re='^[[:space:]]*([A-Za-z_]+)(\{([^}]*)\})?[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*"(([^"\\]|\\.)*)"'
faults=0

fault() {  # file line message
  echo "$1:$2: $3"
  faults=$((faults + 1))
}

check_rule() {  # file line text
  local file=$1 line=$2 rest=$3 key op
  while :; do
    if ! [[ $rest =~ $pair_re ]]; then
      fault "$file" "$line" "not a KEY==\"value\" pair: ${rest#"${rest%%[![:space:]]*}"}"
      return
    fi
    key=${BASH_REMATCH[1]}
    op=${BASH_REMATCH[4]}
    rest=${rest:${#BASH_REMATCH[0]}}
    if [ -z "${ops[$key]+set}" ]; then
      fault "$file" "$line" "unknown key $key"
    else
      [[ " ${ops[$key]} " == *" $op "* ]] || fault "$file" "$line" "$key does not take $op"
      case "${attr[$key]:-none}/${BASH_REMATCH[2]:+given}" in
        needs/) fault "$file" "$line" "$key needs {attribute}" ;;
        none/given) fault "$file" "$line" "$key takes no {attribute}" ;;
      esac
      if [ -n "${BASH_REMATCH[2]}" ] && [ -z "${BASH_REMATCH[3]}" ]; then
        fault "$file" "$line" "$key has an empty {attribute}"
      fi
    fi
    [[ $rest =~ ^[[:space:]]*$ ]] && return
    if ! [[ $rest =~ ^[[:space:]]*,(.*)$ ]]; then
      fault "$file" "$line" "pairs must be separated by commas"
      return
    fi
    rest=${BASH_REMATCH[1]}
    if [[ $rest =~ ^[[:space:]]*$ ]]; then
      fault "$file" "$line" "comma at the end of the rule"
      return
    fi
  done
}

for file in "$@"; do
  if [ ! -r "$file" ]; then
    fault "$file" 0 "cannot read the file"
    continue
  fi
  number=0 start=0 rule=""
  while IFS= read -r text || [ -n "$text" ]; do
    number=$((number + 1))
    [ -z "$rule" ] && start=$number
    if [[ $text == *\\ ]]; then
      rule+="${text%\\}"
      continue
    fi
    rule+=$text
    if ! [[ $rule =~ ^[[:space:]]*(#.*)?$ ]]; then
      check_rule "$file" "$start" "$rule"
    fi
    rule=""
  done < "$file"
  [ -n "$rule" ] && fault "$file" "$start" "continued line at the end of the file"
done

if command -v udevadm >/dev/null 2>&1 && udevadm verify --help >/dev/null 2>&1; then
  udevadm verify --resolve-names=never "$@" || faults=$((faults + 1))
fi

[ "$faults" -eq 0 ]
