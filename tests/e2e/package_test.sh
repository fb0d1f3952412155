#!/usr/bin/env bash
# The Debian package from scripts/package: its metadata and contents, the
# unpacked program, the units as systemd reads them, and the batch job
# fbb-fido-gateway making a run on the demo working directory with packets
# from a Binkley-style outbound.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=../support/expect.sh
source "$top/tests/support/expect.sh"

deb="$("$top/scripts/package" "$scratch/out" | tail -n 1)"
version="$(sed -n 's/^project(tarnbridge VERSION \([^ )]*\).*/\1/p' "$top/CMakeLists.txt")"
expect_eq "package file" "$(basename "$deb")" "tarnbridge_${version}_$(dpkg --print-architecture).deb"

# Metadata.
expect_eq Package "$(dpkg-deb -f "$deb" Package)" tarnbridge
expect_eq Version "$(dpkg-deb -f "$deb" Version)" "$version"
expect_eq Architecture "$(dpkg-deb -f "$deb" Architecture)" "$(dpkg --print-architecture)"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libncursesw6 libstdc++6; do expect_has Depends "$depends" "$library"; done
expect_has Maintainer "$(dpkg-deb -f "$deb" Maintainer)" "Tarnbridge developers <"
expect_eq conffiles "$(dpkg-deb -I "$deb" conffiles)" /etc/tarnbridge/gateway.conf

# Contents, with the modes that matter.
listing="$(dpkg-deb -c "$deb" | awk '{print $1, $6}')"
for entry in \
  "-rwxr-xr-x ./usr/bin/tarnbridge" \
  "-rwxr-xr-x ./usr/sbin/fbb-fido-gateway" \
  "-rw-r--r-- ./etc/tarnbridge/gateway.conf" \
  "-rw-r--r-- ./usr/lib/systemd/system/tarnbridge.service" \
  "-rw-r--r-- ./usr/lib/systemd/system/tarnbridge.timer" \
  "-rw-r--r-- ./usr/share/man/man1/tarnbridge.1.gz" \
  "-rw-r--r-- ./usr/share/man/man8/fbb-fido-gateway.8.gz" \
  "-rw-r--r-- ./usr/share/doc/tarnbridge/README.md" \
  "-rw-r--r-- ./usr/share/doc/tarnbridge/copyright" \
  "-rw-r--r-- ./usr/share/doc/tarnbridge/changelog.gz" \
  "-rw-r--r-- ./usr/share/doc/tarnbridge/demo/GATE_BBS.CFG" \
  "-rw-r--r-- ./usr/share/doc/tarnbridge/demo/fido/in/0a1b2c3d.pkt" \
  "drwxr-xr-x ./usr/share/doc/tarnbridge/demo/fido/out/"; do
  grep -qxF -- "$entry" <<<"$listing" || fail "not in the package: $entry"
done
if grep -q '\.keep$\|man1/tarnbridge\.1$' <<<"$listing"; then
  fail "the package holds a .keep or an uncompressed manual page"
fi

# The unpacked files.
tree="$scratch/tree"
dpkg-deb -x "$deb" "$tree"
expect_eq "--version" "$("$tree/usr/bin/tarnbridge" --version)" "tarnbridge ${version}n"
# The unpacked program checks a copy of its demo: a run would go ahead. Its
# path in lower case, as FBB wants the export directory's (mktemp's has
# capitals, which --check warns of).
demo="/tmp/tarnbridge-package-demo-$$"
trap 'rm -rf "$scratch" "$demo"' EXIT
cp -r "$tree/usr/share/doc/tarnbridge/demo" "$demo"
check_status=0
check="$(cd "$demo" && "$tree/usr/bin/tarnbridge" --check </dev/null)" || check_status=$?
expect_eq "--check exit status" "$check_status" 0
expect_eq "--check first line" "${check%%$'\n'*}" "TARNBRIDGE OK - a run would go ahead"
expect_has "--check" "$check" "ok      result: a run would go ahead"
expect_has "--check" "$check" "info    packets: 1 in FIDO\\IN, 1 for this node, 0 skipped"
cmp -s "$tree/usr/share/doc/tarnbridge/README.md" "$top/README.md" || fail "README differs"
cmp -s "$tree/etc/tarnbridge/gateway.conf" "$top/packaging/gateway.conf" || fail "gateway.conf differs"
expect_has "copyright" "$(cat "$tree/usr/share/doc/tarnbridge/copyright")" "License: GPL-2+"
expect_has "changelog" "$(zcat "$tree/usr/share/doc/tarnbridge/changelog.gz" | head -n 1)" \
  "tarnbridge ($version)"
for page in man1/tarnbridge.1 man8/fbb-fido-gateway.8; do
  zcat "$tree/usr/share/man/$page.gz" | cmp -s - "$top/man/$(basename "$page")" ||
    fail "$page differs from man/"
  warnings="$(MANWIDTH=80 LANG=C.UTF-8 man --warnings -l "$tree/usr/share/man/$page.gz" 2>&1 >/dev/null)"
  expect_eq "man warnings of $page" "$warnings" ""
done

# The units as systemd reads them, the service's program and manual pages
# taken from the unpacked tree.
units="$scratch/units"
mkdir "$units"
sed "s|^ExecStart=/usr/sbin/|ExecStart=$tree/usr/sbin/|" \
  "$tree/usr/lib/systemd/system/tarnbridge.service" >"$units/tarnbridge.service"
cp "$tree/usr/lib/systemd/system/tarnbridge.timer" "$units/"
verify="$(MANPATH="$tree/usr/share/man" systemd-analyze verify \
  "$units/tarnbridge.service" "$units/tarnbridge.timer" 2>&1)" || fail "systemd-analyze verify: $verify"
expect_eq "systemd-analyze verify" "$verify" ""
expect_has "timer" "$(cat "$units/tarnbridge.timer")" "OnCalendar=*:00/30"

# The batch job on a fresh copy of the demo. The outbound holds one packet
# for the gateway's node as 01180064.out and one listed in its flow file,
# beside a file attach the mailer still has to send. The tosser's command
# lists .PKT PutDIR without glob expansion: its "fbf*.pkt" reaches find as
# written.
work="$scratch/work"
outbound="$scratch/outb"
packets="$scratch/packets"
conf="$scratch/gateway.conf"
new_setup() {
  rm -rf "$work" "$outbound" "$packets"
  cp -R "$tree/usr/share/doc/tarnbridge/demo" "$work"
  mkdir -p "$work/fbb/import" "$work/fido/out" "$outbound" "$packets"
  cp "$work/fido/in/0a1b2c3d.pkt" "$outbound/01180064.out"
  mv "$work/fido/in/0a1b2c3d.pkt" "$packets/5e1f0a01.pkt"
  printf '%s\n' "^$packets/5e1f0a01.pkt" "$scratch/attach.txt" >"$outbound/01180064.flo"
  cat >"$conf" <<EOF
WORKDIR=$work
GETDIR=fido/in
OUTBOUND=$outbound
NODE=01180064
TOSSER="find $work/fido/out -name fbf*.pkt"
TRANSCRIPT=$scratch/transcript
EOF
  chmod 644 "$conf"
  rm -f "$scratch/transcript"
}
gateway() {
  env -u TERM PATH="$tree/usr/bin:$PATH" "$tree/usr/sbin/fbb-fido-gateway" -c "$conf"
}

new_setup
output="$(gateway 2>&1)" || fail "fbb-fido-gateway: $output"
expect_eq "packets left in the outbound" "$(ls "$outbound")" 01180064.flo
expect_eq "flow file" "$(cat "$outbound/01180064.flo")" "$scratch/attach.txt"
expect_eq "packets left in GetDIR" "$(ls "$work/fido/in")" ""
transcript="$(cat "$scratch/transcript")"
expect_eq "packets converted" "$(grep -c '^ Converting in.*\.pkt to MAIL.IN' <<<"$transcript")" 2
expect_has "transcript" "$transcript" "Moving MAIL.IN to the MAIL.IN-Dir of FBB"
[ -s "$work/fbb/import/mail.in" ] || fail "no mail.in for FBB"
tossed="$(ls "$work"/fido/out/fbf*.pkt)"
expect_eq "tosser's output" "$output" "$tossed"

# A node busy elsewhere keeps its packets; the run is made all the same.
new_setup
: >"$outbound/01180064.bsy"
output="$(gateway 2>&1)" || fail "fbb-fido-gateway with a busy node: $output"
expect_has "busy node" "$output" "01180064.bsy is held"
[ -e "$outbound/01180064.out" ] || fail "a busy node's packet was taken"
expect_has "busy node's run" "$(cat "$scratch/transcript")" "Creating FIDO"

# A run that halts (no GATE_BID.BIN: the first-run dialog) still lets the
# tosser run; the run's status comes after it.
new_setup
rm "$work/GATE_BID.BIN"
sed -i "s#^TOSSER=.*#TOSSER=\"touch $scratch/tossed\"#" "$conf"
status=0
output="$(gateway 2>&1)" || status=$?
expect_eq "a halted run's status" "$status" 3
[ -e "$scratch/tossed" ] || fail "the tosser did not run after a halted run"

# The batch job's own cases (flow-file lines, outbounds, busy flags, the
# settings it refuses) are tests/e2e/batch_job_test.sh's; here the
# package's copy refuses a missing settings file.
output="$("$tree/usr/sbin/fbb-fido-gateway" -c "$scratch/missing.conf" 2>&1)" &&
  fail "fbb-fido-gateway read a missing settings file"
expect_has "missing settings" "$output" "cannot read the settings $scratch/missing.conf"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "package test passed"
