# The shell tests' assertions: each failed one is told and counted, so a test
# reports every fault it finds and fails at its end when $failures is not 0.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() { # what, actual, expected
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}
expect_has() { # what, text, part
  [[ $2 == *"$3"* ]] || fail "$1: '$3' not in: $2"
}
