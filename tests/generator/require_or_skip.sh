#!/bin/sh
# Stands in for a test whose programs this machine lacks. In a full test run (tools/test.sh,
# which installs every test package, and so on CI) their absence is a fault and fails; in a
# developer's partial build the test is reported as skipped (exit 77).
# Usage: require_or_skip.sh WHAT-IS-MISSING
if [ "${ORVANT_FULL_TEST_RUN:-}" = 1 ] || [ "${CI:-}" = true ]; then
  echo "missing in a full test run: $*" >&2
  exit 1
fi
echo "skipped, missing: $*"
exit 77
