#!/bin/bash
# Runs a throw-away FBB (the Debian package's xfbbd) with the BBS call CALL,
# hands it each MAIL.IN file in turn through its import file, and prints every
# message it then holds:
#
#   fbb_bbs.sh CALL MAIL.IN [MAIL.IN...]
#
# Output, one block per message in the order of FBB's message base:
#   MSG <number>
#   type <P|B|T>
#   status <N|H|...>
#   to <call>
#   at <route, empty for a message to this BBS>
#   from <call>
#   bid <bulletin id>
#   subject <title>
#   | <text line>          (one per stored line, CR removed)
#   END
#
# With FBB_FORWARD_SYS naming a forward file (and FBB_PARTNER a partner BBS
# for BBS.SYS), FBB forwards with it, and after the last import it runs on
# until the file FBB_FORWARD_FILE appears (at most FBB_FORWARD_WAIT seconds,
# default 150: FBB forwards once a minute) and stops growing.
#
# FBB runs in its own network namespace, so it never reaches any network, with
# every file in a private temporary directory that is removed at the end.
# Exit code: 0 when every MAIL.IN was taken, 1 otherwise, 2 on bad usage,
# 77 when FBB or namespaces are not available.
set -u

IMPORT_WAIT_SECONDS=${FBB_IMPORT_WAIT:-30}
FORWARD_WAIT_SECONDS=${FBB_FORWARD_WAIT:-150}
STOP_WAIT_SECONDS=10
# xfbbd's message directory entry on a 64-bit build: the documented fields,
# packed, with 8-byte numbers.
RECORD_SIZE=222

usage() {
  echo "usage: $0 CALL MAIL.IN [MAIL.IN...]" >&2
  exit 2
}

[ $# -ge 2 ] || usage
call=$1
shift
for f in "$@"; do
  [ -r "$f" ] || { echo "cannot read $f" >&2; exit 2; }
done

command -v xfbbd >/dev/null || { echo "xfbbd is not installed" >&2; exit 77; }
unshare -n true 2>/dev/null || { echo "no network namespaces" >&2; exit 77; }

work=$(mktemp -d /tmp/fbb_bbs.XXXXXX) || exit 1
fbb_pid=
cleanup() {
  if [ -n "$fbb_pid" ] && kill -0 "$fbb_pid" 2>/dev/null; then
    kill -KILL "$fbb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

make_tree() {
  local i
  mkdir -p "$work/conf" "$work/data/wp" "$work/data/log" "$work/data/sat" \
    "$work/data/oldmail" "$work/fbbdos/yapp" "$work/docs" || return 1
  for i in 0 1 2 3 4 5 6 7 8 9; do
    mkdir -p "$work/mail/mail$i" "$work/binmail/mail$i" || return 1
  done
  cp -r /etc/ax25/fbb/. "$work/conf/" || return 1
  # Debian's sample rules hold every local bulletin for the sysop; the
  # harness wants to see what the import itself does.
  : >"$work/conf/reject.sys"
  if [ -n "${FBB_FORWARD_SYS:-}" ]; then
    cp "$FBB_FORWARD_SYS" "$work/conf/forward.sys" || return 1
    sed -i "s/^02 *\$/02 ${FBB_PARTNER:-}/" "$work/conf/bbs.sys" || return 1
  fi
}

# FBB only works its import file while it has a port with channels; a telnet
# port is the one that needs no hardware and, in the namespace, no network.
write_ports() {
  cat >"$work/conf/port.sys" <<'EOF'
# Ports TNCs
  1      1
#Com Interface Address Baud
 1   9         189C    0
#TNC NbCh Com MultCh Pacln Maxfr NbFwd MxBloc M/P-Fwd Mode Freq
  0   0    0   0      0     0     0     0      00/01   ----  File-fwd.
  1   2    1   0      250   2     1     10     13/60   TUY   Telnet
EOF
}

write_config() {
  cat >"$work/conf/fbb.conf" <<EOF
version = FBB7.0.11
callsign = $call.#TRB.DEU.EU
ssid = 0
qraloc = JO40AA
city = Tarnbridge
name = Sysop
sysop = $call
data = $work/data
config = $work/conf
messages = $work/mail
compressed = $work/binmail
fbbdos = *,*,$work/fbbdos,*,*,*,*,*
yapp = $work/fbbdos/yapp
docs = $work/docs
import = $work/mail/mail.in
logs = OK
test = NO
askinfo = NO
EOF
}

# Replaces the calling (sub)shell, so that its pid is the daemon's.
in_namespace() {
  cd "$work" || exit 1
  exec env FBBCONF="$work/conf/fbb.conf" unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
}

# The first start creates FBB's system files, asking for each one.
initialise() {
  yes Y 2>/dev/null | (in_namespace timeout "$STOP_WAIT_SECONDS" xfbbd -i) 2>&1 | head -c 100000 >"$work/init.log"
  [ -s "$work/data/dirmes.sys" ] || { echo "FBB did not initialise" >&2; return 1; }
}

start_fbb() {
  in_namespace xfbbd -n </dev/null >"$work/run.log" 2>&1 &
  fbb_pid=$!
}

# mail.in disappears once FBB has stored all of its messages.
import_file() {
  local waited=0
  cp "$1" "$work/mail/mail.in.tmp" && mv "$work/mail/mail.in.tmp" "$work/mail/mail.in" || return 1
  while [ -e "$work/mail/mail.in" ]; do
    kill -0 "$fbb_pid" 2>/dev/null || { echo "FBB stopped" >&2; return 1; }
    [ "$waited" -lt $((IMPORT_WAIT_SECONDS * 10)) ] || { echo "FBB did not take $1" >&2; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
}

# The forward file is complete once its size stays the same for two seconds.
wait_for_forward() {
  local waited=0 size=-1 stable=0 now
  while [ "$waited" -lt $((FORWARD_WAIT_SECONDS * 10)) ]; do
    kill -0 "$fbb_pid" 2>/dev/null || { echo "FBB stopped" >&2; return 1; }
    now=$(stat -c %s "$FBB_FORWARD_FILE" 2>/dev/null || echo -1)
    if [ "$now" -ge 0 ] && [ "$now" = "$size" ]; then
      stable=$((stable + 1))
      [ "$stable" -lt 20 ] || return 0
    else
      stable=0
    fi
    size=$now
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "FBB wrote no $FBB_FORWARD_FILE" >&2
  return 1
}

stop_fbb() {
  local waited=0
  kill -TERM "$fbb_pid" 2>/dev/null
  while kill -0 "$fbb_pid" 2>/dev/null; do
    [ "$waited" -lt $((STOP_WAIT_SECONDS * 10)) ] || break
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$fbb_pid" 2>/dev/null
  fbb_pid=
}

text_field() { # file offset size
  dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr '\0' '\n' | head -n 1
}

number_field() { # file offset
  od -An -t d8 -j "$2" -N 8 "$1" | tr -d ' '
}

print_text() { # number
  local dir file
  dir=$(($1 % 10))
  file=$(printf '%s/mail/mail%d/m_%06d.mes' "$work" "$dir" "$1")
  [ -e "$file" ] || return 0
  tr -d '\r' <"$file" | sed 's/^/| /'
}

# Record 0 of dirmes.sys is the header; a record of type 0 is a deleted entry.
print_messages() {
  local base=$work/data/dirmes.sys size count i off type number
  size=$(stat -c %s "$base") || return 1
  count=$((size / RECORD_SIZE))
  for ((i = 1; i < count; i++)); do
    off=$((i * RECORD_SIZE))
    type=$(text_field "$base" "$off" 1)
    [ -n "$type" ] || continue
    number=$(number_field "$base" $((off + 2)))
    echo "MSG $number"
    echo "type $type"
    echo "status $(text_field "$base" $((off + 1)) 1)"
    echo "to $(text_field "$base" $((off + 81)) 7)"
    echo "at $(text_field "$base" $((off + 33)) 41)"
    echo "from $(text_field "$base" $((off + 74)) 7)"
    echo "bid $(text_field "$base" $((off + 88)) 13)"
    echo "subject $(text_field "$base" $((off + 101)) 61)"
    print_text "$number"
    echo "END"
  done
}

make_tree && write_ports && write_config && initialise || exit 1
# FBB looks for its import file at start and then only once a minute, so
# every file gets a fresh start.
status=0
for f in "$@"; do
  start_fbb
  import_file "$f" || status=1
  if [ "$status" -eq 0 ] && [ "$f" = "${!#}" ] && [ -n "${FBB_FORWARD_FILE:-}" ]; then
    wait_for_forward || status=1
  fi
  stop_fbb
  [ "$status" -eq 0 ] || break
done
print_messages || status=1
if [ "$status" -ne 0 ]; then
  tail -n 20 "$work/run.log" >&2
fi
exit "$status"
