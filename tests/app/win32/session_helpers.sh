# Shell helpers of the Windows session scripts; sourced.

# check and fail_now
# shellcheck source=../../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/checks.sh"

# now and wait_for
# shellcheck source=../../support/waits.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/waits.sh"
