# Sourced by the guest's program sessions: what the virtual remote's log
# (LOG) says of the program, on the remote's clock ($remote --now), and the
# remote's script let go on from a wait. The caller sets $remote.
#
#   connected LOG             the program has written to the remote
#   at_wait LOG S             the remote's script has come to its wait at S s
#   go_on PID                 lets remote PID's script go on from its wait
#   streaming LOG             the remote streams input reports: it sent ten
#                             of the streamed kinds in the last half second,
#                             since its last open
#   quiet LOG SECONDS         nothing from the program for SECONDS (the
#                             kernel driver's own reports aside), after at
#                             least one report
#   closed_after LOG T        the remote's node was closed after T
#   status_request_after LOG T
#                             the program asked for the status after T

connected() { grep -q ' connect$' "$1"; }

at_wait() { awk -v s="$2" '$2 == "wait" && $3 + 0 == s + 0 { f = 1 } END { exit !f }' "$1"; }

go_on() { kill -USR1 "$1"; }

# Ten reports of the streamed kinds (0x30 to 0x3F) are a tenth of the
# stream a changing remote sends in that time.
streaming() {
  awk -v now="$("$remote" --now)" '
    $2 == "open" { n = 0 }
    $2 == "in" && $3 ~ /^3/ && $1 > now - 0.5 { n++ }
    END { exit !(n >= 10) }' "$1"
}

quiet() {
  awk -v now="$("$remote" --now)" -v s="$2" '$2 == "out" { t = $1 } END { exit !(t != "" && now - t >= s) }' "$1"
}

closed_after() { awk -v t="$2" '$2 == "close" && $1 > t { f = 1 } END { exit !f }' "$1"; }

status_request_after() { awk -v t="$2" '$2 == "out" && $3 == "15" && $1 > t { f = 1 } END { exit !f }' "$1"; }
