#!/usr/bin/env bash
# The README's Debian recipes as pasted, with the real crashmail, binkd and
# FBB: the BBS machine 2:280/1 (crashmail, binkd and the gateway 2:280/100
# on a copy of the demo, run by the packaged batch job) and its uplink
# 2:280/2 (a second binkd), both on loopback in a network namespace of
# their own. The gateway's packet leaves through the batch job, crashmail
# and binkd and reaches the uplink's inbound; a packet from the uplink comes
# back through binkd and crashmail to the gateway and into FBB. Last, FBB
# with the README's forward block forwards its users' mail to the gateway,
# and that too reaches the uplink.
#
#   debian_setup_test.sh TARNBRIDGE
#
# Each README path (/etc, /var, /run) is taken under a scratch directory.
# Exit code 77 where the packages or network namespaces are missing.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

for tool in crashmail crashwrite binkd xfbbd ip; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
if [ -z "${DEBIAN_SETUP_TEST_NAMESPACE:-}" ]; then
  unshare -n true 2>/dev/null || { echo "no network namespaces" >&2; exit 77; }
  exec env DEBIAN_SETUP_TEST_NAMESPACE=1 unshare -n \
    bash -c 'ip link set lo up && exec "$@"' bash "$0" "$@"
fi

# Every process this test starts ends with it, however it ends. FBB
# lower-cases the path of its forward file: no capital letter in scratch.
scratch="/tmp/debian-setup-test.$$"
mkdir -m 700 "$scratch"
uplink_pid=
cleanup() {
  if [ -n "$uplink_pid" ]; then kill "$uplink_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
BINKD_SECONDS=60

# shellcheck source=../support/expect.sh
source "$top/tests/support/expect.sh"

# The fenced block after the README's line "<!-- test: NAME -->".
block() {
  awk -v marker="<!-- test: $1 -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$top/README.md" | grep . || { echo "README has no block '$1'" >&2; exit 1; }
}
# The absolute paths of a system moved under its root $1.
localise() {
  sed -E "s#(^|[ \"'=])/(var|etc|run)/#\\1$1/\\2/#g"
}
# Debian's binkd.cfg for the system under $1 with the lines of $2 in place
# of its address and sample exec lines, listening on port $3.
binkd_cfg() {
  mkdir -p "$1/etc/binkd" "$1/var/spool/ftn/inb" "$1/var/spool/ftn/outb" "$1/var/log/binkd" "$1/run/ftn"
  cp /etc/binkd/binkd.inc "$1/etc/binkd/"
  {
    sed -E '/^(address|exec) /d' /etc/binkd/binkd.cfg
    printf '%s\n' "$2" "iport $3"
  } | localise "$1" >"$1/etc/binkd/binkd.cfg"
}
# One call of the system under $1 to its uplink, until all is sent and received.
poll_uplink() {
  timeout "$BINKD_SECONDS" binkd -p -P 2:280/2@fidonet "$1/etc/binkd/binkd.cfg" >>"$scratch/poll.log" 2>&1 ||
    fail "binkd's call of the uplink: $(tail -n 5 "$scratch/poll.log")"
}
packets_text() { # the packets of a directory, as one text
  find "$1" -maxdepth 1 -iname '*.pkt' -type f -exec cat {} + 2>/dev/null | tr '\0\r' '\n\n'
}

# The BBS machine, 2:280/1, as the README sets it up.
bbs="$scratch/bbs"
block "crashmail directories" | localise "$bbs" | bash -eu
block crashmail.prefs | localise "$bbs" >"$bbs/etc/crashmail/crashmail.prefs"
binkd_cfg "$bbs" "$(block binkd.cfg | sed 's/uplink\.example\.org/127.0.0.1:24555/')" 24554
mkdir -p "$bbs/var/lib"
cp -R "$top/examples/demo" "$bbs/var/lib/tarnbridge"
rm "$bbs/var/lib/tarnbridge/fido/in/0a1b2c3d.pkt"
block gateway.conf | localise "$bbs" >"$scratch/gateway.conf"
chmod 644 "$scratch/gateway.conf"
mkdir "$scratch/bin"
ln -s "$binary" "$scratch/bin/tarnbridge"
gateway() {
  env -u TERM PATH="$scratch/bin:$PATH" "$top/packaging/fbb-fido-gateway" -c "$scratch/gateway.conf"
}

# The uplink, 2:280/2: Debian's binkd, waiting for calls.
uplink="$scratch/uplink"
binkd_cfg "$uplink" "$(printf '%s\n' 'address 2:280/2@fidonet' 'node 2:280/1@fidonet 127.0.0.1:24554 secret')" 24555
timeout "$((BINKD_SECONDS * 3))" binkd -s "$uplink/etc/binkd/binkd.cfg" >"$scratch/uplink.log" 2>&1 &
uplink_pid=$!

# Packet to FidoNet: the batch job runs the gateway on the demo's FBBMAIL and
# the README's TOSSER; crashmail packs the mail for the uplink, and binkd's
# call delivers it.
output="$(gateway 2>&1)" || fail "fbb-fido-gateway: $output"
expect_has "the gateway's run" "$output" "Deleting FBBMAIL"
[[ $output != *"Failed to read configuration file"* ]] || fail "crashmail: $output"
expect_eq_zero_bad() {
  local bad
  bad="$(find "$bbs/var/lib/crashmail/msg" -path '*/bad/*.msg' | wc -l)"
  [ "$bad" -eq 0 ] || fail "crashmail filed $bad messages in BAD: $(tail -n 20 "$bbs/var/log/crashmail/crashmail.log")"
}
expect_eq_zero_bad
[ -n "$(find "$bbs/var/spool/ftn/outb" -maxdepth 1 -name '01180002.?[lu][ot]')" ] ||
  fail "no mail for the uplink in the outbound: $(ls -R "$bbs/var/spool/ftn/outb"; tail -n 20 "$bbs/var/log/crashmail/crashmail.log")"
ls "$bbs/var/lib/crashmail/msg/packet.ger"/*.msg >/dev/null 2>&1 || fail "the bulletin is not in PACKET.GER"
poll_uplink "$bbs"
arrived="$(packets_text "$uplink/var/spool/ftn/inb")"
expect_has "the uplink's inbound" "$arrived" "AREA:PACKET.GER"
expect_has "the uplink's inbound" "$arrived" "$(sed -n 2p "$top/examples/demo/fbb/export/FBBMAIL" | tr -d '\r')"
expect_has "the uplink's inbound" "$arrived" $'\x01INTL 2:246/7 2:280/100'
expect_has "the uplink's inbound" "$arrived" $'\x01INTL 2:280/901 2:280/100'

# FidoNet to packet: an echomail and a netmail to a registered user from the
# uplink, listed in its flow file for 2:280/1, fetched by binkd's call and
# tossed by its exec line, wait for the gateway in the outbound; the batch
# job hands them to the gateway, and FBB imports them.
rm "$bbs/var/lib/tarnbridge/fbb/import/mail.in"
mkdir "$uplink/echo" "$uplink/netmail"
printf '%s\r' "The Tarnberg link to the uplink works." "73, Peter" >"$uplink/echo.txt"
crashwrite DIR "$uplink/echo" FROMNAME "Peter Brandt" FROMADDR 2:280/2 TONAME All \
  SUBJECT "Tarnberg link" AREA PACKET.GER ORIGIN "Uplink (2:280/2)" TEXT "$uplink/echo.txt" \
  PKTFROMADDR 2:280/2 PKTTOADDR 2:280/1 >/dev/null || fail "crashwrite of the echomail"
printf '%s\r' "Hello Anna, your netmail route works." "Jan" >"$uplink/netmail.txt"
crashwrite DIR "$uplink/netmail" FROMNAME "Jan de Vries" FROMADDR 2:246/7 TONAME "Anna Schulz" \
  TOADDR 2:280/100 SUBJECT "Netmail route" TEXT "$uplink/netmail.txt" \
  PKTFROMADDR 2:280/2 PKTTOADDR 2:280/1 >/dev/null || fail "crashwrite of the netmail"
for packet in "$uplink/echo"/*.pkt "$uplink/netmail"/*.pkt; do
  echo "^$packet"
done >"$uplink/var/spool/ftn/outb/01180001.flo"
poll_uplink "$bbs"
[ ! -e "$uplink/var/spool/ftn/outb/01180001.flo" ] || fail "binkd did not fetch the uplink's packets"
waiting="$(find "$bbs/var/spool/ftn/outb" -maxdepth 1 -name '01180064.*')"
[ -n "$waiting" ] || fail "nothing for the gateway in the outbound: $(tail -n 20 "$bbs/var/log/crashmail/crashmail.log")"
output="$(gateway 2>&1)" || fail "fbb-fido-gateway: $output"
expect_has "the gateway's second run" "$output" "to MAIL.IN"
expect_eq_zero_bad
[ -z "$(find "$bbs/var/spool/ftn/outb" -maxdepth 1 -name '01180064.*')" ] ||
  fail "the gateway's outbound files stay: $(ls "$bbs/var/spool/ftn/outb")"
mail_in="$bbs/var/lib/tarnbridge/fbb/import/mail.in"
[ -s "$mail_in" ] || fail "no mail.in for FBB"
expect_has "mail.in" "$(cat "$mail_in" 2>/dev/null)" "SB PACKET @ FIDO < PeterB"
fbb="$("$top/tests/support/fbb_bbs.sh" DB0TRB "$mail_in" 2>&1)" || fail "FBB's import: $fbb"
expect_has "FBB's messages" "$fbb" "subject Tarnberg link"
expect_has "FBB's messages" "$fbb" "| The Tarnberg link to the uplink works."
expect_has "mail.in" "$(cat "$mail_in" 2>/dev/null)" "SP DK2XY @ DB0TRB < JandeV"
expect_has "FBB's messages" "$fbb" "subject Netmail route"
expect_has "FBB's messages" "$fbb" "| Hello Anna, your netmail route works."

# Packet to FidoNet from FBB: the README's forward block in a real FBB, its
# file in the gateway's export directory (here the demo's, under the
# README's path), then the batch job, crashmail and binkd as before.
# Debian's import path is row N's.
readme_row() { # the directory of the README's console row $1, in lower case
  sed -n "s/^| $1 | [^|]* | .*\`\\(\/[^\`]*\\)\`.*/\\1/p" "$top/README.md" | tr 'A-Z' 'a-z'
}
debian_import="$(sed -n 's/^import *= *//p' /usr/share/doc/fbb/fbb.conf.sample)"
expect_eq "MAIL.IN-DIR (row N)" "$(readme_row N)/mail.in" "$debian_import"
forward_file="$(block forward.sys | sed -n 's/^ *C  *//p')"
expect_eq "the forward block's file" "$forward_file" "$(readme_row O)/fbbmail"
block forward.sys | localise "$bbs" >"$scratch/forward.sys"
mkdir -p "$(dirname "$bbs$(dirname "$forward_file")")"
ln -s "$bbs/var/lib/tarnbridge/fbb/export" "$bbs$(dirname "$forward_file")"
while IFS= read -r line; do printf '%s\r\n' "$line"; done >"$scratch/users.in" <<'EOF'
SP FIDO < DL1ABC
Tarnberg digipeater
@AREA:NETMAIL
@TO:Jan de Vries (2:246/7)
Greetings from the packet side.
/EX
SP SERVER < DK2XY
userinfo
/EX
SB PACKET @ EU < DL9XYZ $4711_DB0ABC
Field day on the Tarnberg
Field day on Saturday, all bands.
/EX
SB PACKET @ FIDO < DL9XYZ $4712_DB0ABC
From FidoNet before
This one came from FidoNet.
/EX
SP JANDEV @ DB0FID < DL1ABC
Re: Tarnberg digipeater
A reply to a FidoNet message.
/EX
EOF
fbb="$(FBB_FORWARD_SYS="$scratch/forward.sys" FBB_PARTNER=DB0FID FBB_FORWARD_FILE="$bbs$forward_file" \
  "$top/tests/support/fbb_bbs.sh" DB0TRB "$scratch/users.in" 2>&1)" || fail "FBB's forward: $fbb"
forwarded="$(cat "$bbs$forward_file" 2>/dev/null || true)"
for message in "SP FIDO < DL1ABC" "SP SERVER < DK2XY" "SB PACKET @ EU < DL9XYZ" "SP JANDEV @ DB0FID < DL1ABC"; do
  expect_has "FBB's forward file" "$forwarded" "$message"
done
[[ $forwarded != *"From FidoNet before"* ]] || fail "FBB forwarded a bulletin @ FIDO to the gateway"
rm -f "$bbs/var/lib/tarnbridge/fbb/import/mail.in"
output="$(gateway 2>&1)" || fail "fbb-fido-gateway on FBB's file: $output"
expect_has "the gateway's run on FBB's file" "$output" "Deleting FBBMAIL"
expect_eq_zero_bad
poll_uplink "$bbs"
arrived="$(packets_text "$uplink/var/spool/ftn/inb")"
expect_has "the uplink's inbound" "$arrived" "Field day on the Tarnberg"
expect_has "the uplink's inbound" "$arrived" "Greetings from the packet side."
[[ $arrived != *"From FidoNet before"* ]] || fail "a bulletin @ FIDO went back to FidoNet"

if [ "$failures" -ne 0 ]; then
  echo "--- uplink's binkd" >&2
  tail -n 20 "$scratch/uplink.log" >&2
  echo "$failures failed" >&2
  exit 1
fi
echo "Debian setup test passed"
