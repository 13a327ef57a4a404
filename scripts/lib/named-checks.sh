# Sourced by the check scripts: `check NAME COMMAND...` runs one named check,
# prints "ok" or "FAILED" with its name and counts it in $passed / $failed.
passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok     $name"
    passed=$((passed + 1))
  else
    echo "FAILED $name"
    failed=$((failed + 1))
  fi
}
