#!/usr/bin/env bash
# The batch job packaging/fbb-fido-gateway with this build's program on the
# demo working directory: the flow-file lines a mailer or tosser writes, the
# outbounds of points and other zones, busy flags, the tosser's command, and
# the settings it refuses.
#
#   batch_job_test.sh TARNBRIDGE
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"

# shellcheck source=../support/expect.sh
source "$top/tests/support/expect.sh"

mkdir "$scratch/bin"
ln -s "$binary" "$scratch/bin/tarnbridge"
work="$scratch/work"
outbound="$scratch/outb"
packets="$scratch/packets"
conf="$scratch/gateway.conf"
transcript="$scratch/transcript"
demo_packet="$top/examples/demo/fido/in/0a1b2c3d.pkt"

# A fresh demo working directory without its inbound packet, an empty
# outbound and settings for the node 2:280/100; $@ are more settings lines.
new_setup() {
  rm -rf "$work" "$outbound" "$outbound".* "$packets" "$transcript" "$conf"
  cp -R "$top/examples/demo" "$work"
  rm "$work/fido/in/0a1b2c3d.pkt"
  mkdir -p "$outbound" "$packets"
  {
    echo "WORKDIR=$work"
    echo "GETDIR=fido/in"
    echo "OUTBOUND=$outbound"
    echo "NODE=2:280/100"
    echo "TRANSCRIPT=$transcript"
    printf '%s\n' "$@"
  } >"$conf"
  chmod 644 "$conf"
}
gateway() {
  env -u TERM PATH="$scratch/bin:$PATH" "$top/packaging/fbb-fido-gateway" -c "$conf" "$@"
}
converted() {
  [ -e "$transcript" ] || { echo 0; return; }
  grep -c '^ Converting in.*\.pkt to MAIL.IN' "$transcript" || true
}
# A file's state: gone, empty, or the demo packet's bytes.
state() {
  if ! [ -e "$1" ]; then echo gone
  elif ! [ -s "$1" ]; then echo empty
  elif cmp -s "$1" "$demo_packet"; then echo whole
  else echo changed
  fi
}

# Flow-file lines, as mailers and tossers write them, in one flow file
# beside a file attach, whose line stays. Each case: the line ({P} stands
# for the packet's path, {R} for it relative to the outbound, {CR} for a
# carriage return), the packet's name, its state afterwards and whether the
# line stays. A packet is taken where its line is dropped.
cases='^{P}|a.pkt|gone|dropped
-{P}|b.pkt|gone|dropped
#{P}|c.pkt|empty|dropped
@{P}|d.pkt|whole|dropped
{P}|e.pkt|whole|dropped
~{P}|f.pkt|whole|kept
!{P}|g.pkt|whole|kept
^{R}|h.pkt|gone|dropped
#{R}|i.pkt|empty|dropped
^{P}|J.PKT|gone|dropped
^{P}|k.Pkt|gone|dropped
^{P}{CR}|l.pkt|gone|dropped
^{P}.gone|m.pkt|whole|kept'
new_setup
lines=() kept_lines=() taken=0
while IFS='|' read -r line name after kept; do
  cp "$demo_packet" "$packets/$name"
  line=${line//\{P\}/$packets/$name}
  line=${line//\{R\}/../packets/$name}
  line=${line//\{CR\}/$'\r'}
  lines+=("$line")
  if [ "$kept" = kept ]; then kept_lines+=("$line"); else taken=$((taken + 1)); fi
done <<<"$cases"
printf '%s\n' "${lines[@]}" "$scratch/attach.txt" >"$outbound/01180064.flo"
output="$(gateway 2>&1)" || fail "fbb-fido-gateway with a flow file: $output"
expect_eq "packets converted from the flow file" "$(converted)" "$taken"
while IFS='|' read -r line name after kept; do
  expect_eq "packet of '$line' afterwards" "$(state "$packets/$name")" "$after"
done <<<"$cases"
expect_eq "flow file afterwards" "$(cat "$outbound/01180064.flo")" \
  "$(printf '%s\n' "${kept_lines[@]}" "$scratch/attach.txt")"
expect_eq "GetDIR afterwards" "$(ls "$work/fido/in")" ""

# The flow file's only line gone: so is the flow file. Several packets in
# one list are each taken.
new_setup
cp "$demo_packet" "$packets/a.pkt"
cp "$demo_packet" "$packets/b.PKT"
printf '%s\n' "^$packets/a.pkt" "-$packets/b.PKT" >"$outbound/01180064.flo"
gateway >/dev/null 2>&1 || fail "fbb-fido-gateway with two listed packets"
expect_eq "packets converted from a list of two" "$(converted)" 2
[ ! -e "$outbound/01180064.flo" ] || fail "the emptied flow file stays"

# A packet the user cannot move stays, and so does its line; the run goes
# ahead. Root moves anything, so then the job runs as nobody.
new_setup
cp "$demo_packet" "$packets/5e1f0a01.pkt"
printf '%s\n' "^$packets/5e1f0a01.pkt" >"$outbound/01180064.flo"
chmod a-w "$packets"
as_user=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody: "$work" "$outbound"
  touch "$transcript" && chown nobody: "$transcript"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
output="$("${as_user[@]}" env -u TERM PATH="$scratch/bin:$PATH" \
  "$top/packaging/fbb-fido-gateway" -c "$conf" 2>&1)" || fail "fbb-fido-gateway, packet not movable: $output"
expect_has "packet not movable" "$output" "could not take $packets/5e1f0a01.pkt; its line stays"
expect_eq "packet not movable" "$(state "$packets/5e1f0a01.pkt")" whole
expect_eq "line of a packet not movable" "$(cat "$outbound/01180064.flo")" "^$packets/5e1f0a01.pkt"
expect_eq "GetDIR after a packet not movable" "$(ls "$work/fido/in")" ""
expect_has "run after a packet not movable" "$(cat "$transcript")" "Creating FIDO"
chmod u+w "$packets"

# The outbound of the gateway's node, point and zone: the settings and
# where the packet lies, relative to OUTBOUND. It reaches GetDIR (the
# gateway, 2:280/100, skips a point's); its busy flag is gone afterwards,
# and a packet for another node stays.
while IFS='|' read -r settings file; do
  new_setup $settings
  mkdir -p "$(dirname "$outbound/$file")"
  cp "$demo_packet" "$outbound/$file"
  cp "$demo_packet" "$outbound/01180065.out"
  output="$(gateway 2>&1)" || fail "fbb-fido-gateway with $settings: $output"
  expect_eq "$file after $settings" "$(state "$outbound/$file")" gone
  expect_eq "another node's packet after $settings" "$(state "$outbound/01180065.out")" whole
  expect_has "transcript with $settings" "$(cat "$transcript")" ' Checking : FIDO\IN\in'
  [ ! -e "$(dirname "$outbound/$file")/$(basename "${file%.*}").bsy" ] || fail "busy flag left by $settings"
done <<'EOF'
NODE=2:280/100.1|01180064.pnt/00000001.out
NODE=2:280/100.1 OUTBOUND_ZONE=2|01180064.pnt/00000001.HUT
NODE=1:280/100 OUTBOUND_ZONE=2|../outb.001/01180064.cut
NODE=21:1/3.4 OUTBOUND_ZONE=2|../outb.015/00010003.pnt/00000004.dut
NODE=01180064|01180064.OUT
EOF

# The node's own packets are converted; the gateway is 2:280/100.
for file in 01180064.out 01180064.Cut; do
  new_setup
  cp "$demo_packet" "$outbound/$file"
  gateway >/dev/null 2>&1 || fail "fbb-fido-gateway with $file"
  expect_eq "packets converted from $file" "$(converted)" 1
done

# Busy flags: one the mailer holds now keeps the packets; one older than
# BUSY_TIMEOUT is stale, said so, and taken over; none is stale without a
# timeout.
while IFS='|' read -r timeout age taken message; do
  new_setup "BUSY_TIMEOUT=$timeout"
  cp "$demo_packet" "$outbound/01180064.out"
  touch -d "$age" "$outbound/01180064.bsy"
  output="$(gateway 2>&1)" || fail "fbb-fido-gateway with a busy flag of $age: $output"
  expect_has "busy flag of $age, BUSY_TIMEOUT=$timeout" "$output" "$message"
  expect_eq "packets converted with a busy flag of $age, BUSY_TIMEOUT=$timeout" "$(converted)" "$taken"
  expect_has "run with a busy flag of $age" "$(cat "$transcript")" "Creating FIDO"
  if [ "$taken" = 1 ]; then
    [ ! -e "$outbound/01180064.bsy" ] || fail "the stale busy flag stays"
  else
    [ -e "$outbound/01180064.bsy" ] || fail "a held busy flag was removed"
  fi
done <<EOF
12h|now|0|$outbound/01180064.bsy is held
12h|11 hours ago|0|$outbound/01180064.bsy is held
12h|13 hours ago|1|$outbound/01180064.bsy is 780 minutes old, older than BUSY_TIMEOUT (12h): taken as stale and removed
3600|2 hours ago|1|older than BUSY_TIMEOUT (3600): taken as stale
90m|2 hours ago|1|older than BUSY_TIMEOUT (90m): taken as stale
|3 days ago|0|$outbound/01180064.bsy is held
EOF

# The tosser's command: quotes keep blanks in a word; nothing is expanded.
mkdir -p "$scratch/my tools"
cat >"$scratch/my tools/toss" <<'EOF'
#!/bin/sh
printf '<%s>\n' "$@"
EOF
chmod 755 "$scratch/my tools/toss"
new_setup "TOSSER=\"'$scratch/my tools/toss' SETTINGS \\\"/etc/crash mail/prefs\\\" TOSSDIR a\\\\ b fbf*.pkt '\\\$HOME'\""
output="$(gateway 2>&1)" || fail "fbb-fido-gateway with a quoted TOSSER: $output"
expect_eq "tosser's words" "$output" "$(printf '<%s>\n' SETTINGS "/etc/crash mail/prefs" TOSSDIR "a b" "fbf*.pkt" '$HOME')"

# Settings it refuses, each before anything is moved: the change to the
# settings (a sed script, a chmod mode or a chown owner) and the message.
while IFS='|' read -r change message; do
  new_setup
  cp "$demo_packet" "$outbound/01180064.out"
  case $change in
    chmod\ *) chmod "${change#chmod }" "$conf" ;;
    chown\ *) chown "${change#chown }" "$conf" ;;
    *) sed -i "$change" "$conf" ;;
  esac
  if output="$(gateway 2>&1)"; then
    fail "fbb-fido-gateway accepted '$change'"
  fi
  expect_has "after '$change'" "$output" "$message"
  [ -e "$outbound/01180064.out" ] || fail "after '$change' the packet was taken"
  [ ! -e "$transcript" ] || fail "after '$change' the gateway ran"
done <<EOF
s#^WORKDIR=.*#WORKDIR=$scratch/none#|the working directory $scratch/none does not exist (set WORKDIR
s#^WORKDIR=.*#WORKDIR=work#|WORKDIR in $conf must be an absolute path, not 'work'
s#^OUTBOUND=.*#OUTBOUND=outb#|OUTBOUND in $conf must be an absolute path, not 'outb'
s#^GETDIR=.*#GETDIR=fido/nowhere#|.PKT GetDIR fido/nowhere does not exist (set GETDIR
s#^OUTBOUND=.*#OUTBOUND=$scratch/none#|the tosser's outbound $scratch/none does not exist (set OUTBOUND
s#^NODE=.*#NODE=280/100#|NODE in $conf must be the gateway's address (2:280/100, or 2:280/100.1 for a point)
s#^NODE=.*#NODE=2:280/70000#|NODE in $conf is out of range: '2:280/70000'
\$aOUTBOUND_ZONE=two|OUTBOUND_ZONE in $conf must be a zone number, not 'two'
\$aBUSY_TIMEOUT=12x|BUSY_TIMEOUT in $conf must be seconds, or a number with s, m, h or d
\$aTOSSER="crashmail 'TOSSDIR"|TOSSER in $conf: unmatched single quote
chmod 664|$conf is writable by its group or others; not reading it
EOF
if [ "$(id -u)" = 0 ]; then
  new_setup
  chown nobody "$conf"
  output="$(gateway 2>&1)" && fail "fbb-fido-gateway read settings of nobody's"
  expect_eq "settings of nobody's" "$output" "fbb-fido-gateway: $conf belongs to nobody, not to root; not reading it"
fi
output="$(gateway -c "$scratch/missing.conf" 2>&1)" &&
  fail "fbb-fido-gateway read a missing settings file"
expect_has "missing settings" "$output" "cannot read the settings $scratch/missing.conf"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "batch job test passed"
