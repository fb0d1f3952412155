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
# With FBB_SESSIONS naming a file, users connect to FBB's telnet port after the
# last import (and before the forward wait) and type what the file says, one
# block per connection:
#   CONNECT <call>
#   <a line the user types>...
# A typed line waits for FBB's prompt, except inside a message's text. The
# line "R ?<subject>" reads the message FBB last listed with that subject, as
# a user reads its number off the list. Every call named is registered
# first the way a sysop does it: the user's first connection, read-only, puts
# the call in FBB's user database; then, with FBB stopped, the record gets the
# flag that allows a password login and the password USER_PASSWORD.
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
# INF.SYS's user record on the same build, and the places of its flags word
# and password in it.
USER_RECORD_SIZE=380
USER_FLAGS_OFFSET=104
USER_PASSWORD_OFFSET=358
# The flags word's bit that lets a user log in with a password over telnet
# (the sysop's "modem" flag).
USER_PASSWORD_LOGIN=128
USER_PASSWORD=tarnbridge
TELNET_PORT=6300
PROMPT_WAIT_SECONDS=${FBB_PROMPT_WAIT:-30}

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
if [ -n "${FBB_SESSIONS:-}" ]; then
  [ -r "$FBB_SESSIONS" ] || { echo "cannot read $FBB_SESSIONS" >&2; exit 2; }
  command -v perl >/dev/null && command -v nsenter >/dev/null ||
    { echo "perl or nsenter is not installed" >&2; exit 77; }
fi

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
# Its mode (the argument) is TUY, with R added to let calls that FBB does not
# know in, read-only (and so into the user database); R makes every call on
# the port read-only.
write_ports() { # mode
  cat >"$work/conf/port.sys" <<EOF
# Ports TNCs
  1      1
#Com Interface Address Baud
 1   9         189C    0
#TNC NbCh Com MultCh Pacln Maxfr NbFwd MxBloc M/P-Fwd Mode Freq
  0   0    0   0      0     0     0     0      00/01   ----  File-fwd.
  1   2    1   0      250   2     1     10     13/60   $1   Telnet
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

# The forward file is complete once its size stays the same for two seconds
# and no message the users wrote waits for forwarding: FBB may have forwarded
# some of them while the others were being typed.
wait_for_forward() {
  local waited=0 size=-1 stable=0 now
  while [ "$waited" -lt $((FORWARD_WAIT_SECONDS * 10)) ]; do
    kill -0 "$fbb_pid" 2>/dev/null || { echo "FBB stopped" >&2; return 1; }
    now=$(stat -c %s "$FBB_FORWARD_FILE" 2>/dev/null || echo -1)
    if [ "$now" -ge 0 ] && [ "$now" = "$size" ] && ! users_mail_waits; then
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

# A user at FBB's telnet port: logs in as CALL (with PASSWORD, or read-only
# without one) and types the lines of its standard input. Prints what FBB
# wrote; fails when FBB does not come back with a prompt in time or answers
# a line with an error. At the end of a page the user presses ENTER.
TELNET_USER='
use strict;
use IO::Socket::INET;
use IO::Select;
my ($port, $call, $password, $wait) = @ARGV;
$| = 1;
$SIG{PIPE} = "IGNORE";
my $socket = IO::Socket::INET->new(PeerAddr => "127.0.0.1", PeerPort => $port)
  or die "cannot connect to FBB: $!\n";
my $select = IO::Select->new($socket);
my ($seen, $fresh, $closed) = ("", "", 0);
sub take {
  my ($timeout) = @_;
  return 0 if $closed || !$select->can_read($timeout);
  my $n = sysread($socket, my $buffer, 4096);
  if (!$n) { $closed = 1; return 0; }
  $buffer =~ tr/\r\0/\n/d;
  $buffer =~ s/\xff[\xfb-\xfe].|\xff[^\xfb-\xfe]//gs;
  print $buffer;
  $seen .= $buffer;
  $fresh .= $buffer;
  return 1;
}
# FBB has answered when it wrote something that ends in a prompt and then
# stays quiet.
sub prompt {
  my $deadline = time + $wait;
  my $answered = 0;
  while (time < $deadline) {
    if (take(0.5)) { $answered = 1; next; }
    die "\nFBB closed the connection\n" if $closed;
    next unless $answered && $fresh =~ /[>:?] *\n*\z/;
    last unless $fresh =~ /ENTER = continue.*--> *\z/;
    type("");
    $answered = 0;
  }
  die "\nno prompt from FBB within $wait s\n" unless $answered && $fresh =~ /[>:?] *\n*\z/;
  die "\nFBB refused the line\n" if $fresh =~ /^\*\*\* Error/m;
  my $answer = $fresh;
  $fresh = "";
  return $answer;
}
sub type {
  my ($line) = @_;
  print "$line\n";
  syswrite($socket, "$line\r");
}
prompt();
type($call);
if ($password eq "") {
  prompt();
  type("Y");
} else {
  prompt();
  type($password);
}
prompt();
my $in_text = 0;
while (my $line = <STDIN>) {
  chomp $line;
  if (!$in_text && $line =~ /^R \?(.+)$/) {
    my $subject = $1;
    my @listed = $seen =~ /^(\d+) .*\Q$subject\E *$/mg;
    die "\nFBB listed no message \"$subject\"\n" unless @listed;
    $line = "R $listed[-1]";
  }
  type($line);
  last if $line eq "B";
  if ($in_text) {
    next unless $line eq "/EX";
    $in_text = 0;
  }
  $in_text = 1 if prompt() =~ /Enter the text/;
}
type("B") if $password eq "";
1 while take($wait);
'

# Each call in the sessions, once; a session is a CONNECT line and the lines
# after it.
session_calls() {
  awk '$1 == "CONNECT" && !seen[$2]++ { print $2 }' "$FBB_SESSIONS"
}

session_lines() { # number
  awk -v n="$1" '$1 == "CONNECT" { i++; next } i == n' "$FBB_SESSIONS"
}

telnet_user() { # call password
  nsenter -t "$fbb_pid" -n perl -e "$TELNET_USER" "$TELNET_PORT" "$1" "$2" "$PROMPT_WAIT_SECONDS"
}

wait_for_telnet() {
  local waited=0
  until nsenter -t "$fbb_pid" -n ss -Hltn "sport = :$TELNET_PORT" 2>/dev/null | grep -q .; do
    kill -0 "$fbb_pid" 2>/dev/null || { echo "FBB stopped" >&2; return 1; }
    [ "$waited" -lt $((IMPORT_WAIT_SECONDS * 10)) ] || { echo "FBB took no telnet call" >&2; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
}

# The sysop's part of a registration, with FBB stopped: the password login
# flag and the password in the user's record.
grant_password_login() { # call
  perl -e '
    my ($file, $call, $size, $flags_at, $flag, $password_at, $password) = @ARGV;
    open(my $f, "+<", $file) or die "cannot open $file: $!\n";
    binmode $f;
    for (my $at = 0; read($f, my $record, $size) == $size; $at += $size) {
      next unless unpack("Z7", $record) eq $call;
      my $flags = unpack("v", substr($record, $flags_at, 2)) | $flag;
      substr($record, $flags_at, 2) = pack("v", $flags);
      substr($record, $password_at, 13) = pack("a13", $password);
      seek($f, $at, 0);
      print $f $record;
      exit 0;
    }
    die "$call is not in FBB'"'"'s user database\n";
  ' "$work/data/inf.sys" "$1" "$USER_RECORD_SIZE" "$USER_FLAGS_OFFSET" "$USER_PASSWORD_LOGIN" \
    "$USER_PASSWORD_OFFSET" "$USER_PASSWORD"
}

register_users() {
  local call
  write_ports TUYR || return 1
  start_fbb
  wait_for_telnet || return 1
  for call in $(session_calls); do
    telnet_user "$call" "" </dev/null >>"$work/sessions.log" 2>&1 ||
      { echo "FBB did not let $call in" >&2; return 1; }
  done
  stop_fbb
  for call in $(session_calls); do
    grant_password_login "$call" || return 1
  done
  write_ports TUY
}

show_sessions() {
  [ ! -e "$work/sessions.log" ] || tail -n 40 "$work/sessions.log" >&2
}

run_sessions() {
  local count n call
  wait_for_telnet || return 1
  count=$(grep -c '^CONNECT ' "$FBB_SESSIONS")
  for ((n = 1; n <= count; n++)); do
    call=$(awk -v n="$n" '$1 == "CONNECT" && ++i == n { print $2 }' "$FBB_SESSIONS")
    session_lines "$n" | telnet_user "$call" "$USER_PASSWORD" >>"$work/sessions.log" 2>&1 ||
      { echo "$call's session failed" >&2; return 1; }
  done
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

# Whether a private message with a route from a user of the sessions is still
# new (N), that is, not forwarded yet.
users_mail_waits() {
  local base=$work/data/dirmes.sys size count i off users
  [ -n "${FBB_SESSIONS:-}" ] || return 1
  users=" $(session_calls | tr '\n' ' ')"
  size=$(stat -c %s "$base") || return 1
  count=$((size / RECORD_SIZE))
  for ((i = 1; i < count; i++)); do
    off=$((i * RECORD_SIZE))
    [ "$(text_field "$base" "$off" 2)" = PN ] || continue
    [ -n "$(text_field "$base" $((off + 33)) 41)" ] || continue
    case $users in *" $(text_field "$base" $((off + 74)) 7) "*) return 0 ;; esac
  done
  return 1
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

make_tree && write_ports TUY && write_config && initialise || exit 1
if [ -n "${FBB_SESSIONS:-}" ]; then
  register_users || { show_sessions; exit 1; }
fi
# FBB looks for its import file at start and then only once a minute, so
# every file gets a fresh start.
status=0
for f in "$@"; do
  start_fbb
  import_file "$f" || status=1
  if [ "$status" -eq 0 ] && [ "$f" = "${!#}" ] && [ -n "${FBB_SESSIONS:-}" ]; then
    run_sessions || status=1
  fi
  if [ "$status" -eq 0 ] && [ "$f" = "${!#}" ] && [ -n "${FBB_FORWARD_FILE:-}" ]; then
    wait_for_forward || status=1
  fi
  stop_fbb
  [ "$status" -eq 0 ] || break
done
print_messages || status=1
if [ "$status" -ne 0 ]; then
  tail -n 20 "$work/run.log" >&2
  show_sessions
fi
exit "$status"
