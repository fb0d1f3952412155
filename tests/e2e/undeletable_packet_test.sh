#!/usr/bin/env bash
# A packet the gateway cannot delete is left alone, not converted: else
# every run would import it again under new bulletin ids. Tried with this
# build's program on the demo as a sysop's setup denies the deletion: an
# inbound the gateway's user may not write, a sticky inbound holding
# another user's packet, and a read-only mount (a unit's ReadWritePaths
# without it). --check names it. Once the deletion is allowed, the next run imports the
# packet exactly once.
#
#   undeletable_packet_test.sh TARNBRIDGE
set -euo pipefail
unset TERM
top="$(cd "$(dirname "$0")/../.." && pwd)"
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
[ "$(id -u)" = 0 ] || { echo "needs root to become nobody and to mount" >&2; exit 77; }

# shellcheck source=../support/expect.sh
source "$top/tests/support/expect.sh"

work="$scratch/work"
inbound="$work/fido/in"
packet="$inbound/0a1b2c3d.pkt"
mail_in="$work/fbb/import/mail.in"

# The demo with its inbound packet only (no export file), owned by nobody.
new_setup() {
  rm -rf "$work"
  cp -R "$top/examples/demo" "$work"
  rm "$work/fbb/export/FBBMAIL"
  chown -R nobody: "$work"
}
# Runs the gateway unattended in the demo through the runner $1.
gateway() {
  (cd "$work" && "$1" "$binary" run </dev/null 2>&1) || echo "status $?"
}
as_root() { "$@"; }
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
# The bind mount lives in the run's own mount namespace alone.
on_readonly_inbound() {
  unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && shift && exec "$@"' \
    sh "$inbound" "$@"
}
messages_in_mail_in() {
  [ -e "$mail_in" ] || { echo 0; return; }
  grep -c -i '^/EX' "$mail_in" || true
}

# What one run makes of the packet when nothing stands in its way.
new_setup
gateway as_root >/dev/null
expected="$(messages_in_mail_in)"
[ "$expected" -gt 0 ] || fail "the demo packet gave no messages"

skipped=" Skipping : 0a1b2c3d.pkt  (Cannot be deleted, left alone)"
# $1 the case; $2 how it denies the deletion, $3 how it allows it again;
# $4 the denied run's runner, $5 the next runs'.
try_case() {
  new_setup
  eval "$2"
  local transcript
  transcript="$(gateway "$4")"
  expect_has "$1: the skip line" "$transcript" "$skipped"
  [[ $transcript == *"Converting"* ]] && fail "$1: converted: $transcript"
  [[ $transcript == *"Deleting"* ]] && fail "$1: deleted: $transcript"
  [[ $transcript == *"status"* ]] && fail "$1: failed: $transcript"
  [ -e "$packet" ] || fail "$1: the packet is gone"
  expect_eq "$1: messages in MAIL.IN after the denied run" "$(messages_in_mail_in)" 0
  local check
  check="$(cd "$work" && "$4" "$binary" --check </dev/null 2>&1)" || true
  expect_has "$1: --check" "$check" "0a1b2c3d.pkt: cannot be deleted"
  eval "$3"
  transcript="$(gateway "$5")"
  [ -e "$packet" ] && fail "$1: the packet stays once it may be deleted: $transcript"
  expect_eq "$1: messages in MAIL.IN after the next run" "$(messages_in_mail_in)" "$expected"
  # FBB takes MAIL.IN; one more run has nothing left to import.
  rm -f "$mail_in"
  transcript="$(gateway "$5")"
  expect_eq "$1: messages in MAIL.IN after one more run" "$(messages_in_mail_in)" 0
}

try_case "inbound not writable" 'chmod 555 "$inbound"' 'chmod 755 "$inbound"' as_nobody as_nobody
try_case "sticky inbound, another user's packet" 'chown root: "$inbound" "$packet"; chmod 1777 "$inbound"' \
  'chown nobody: "$packet"' as_nobody as_nobody
try_case "read-only mount" ':' ':' on_readonly_inbound as_root

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all passed"
