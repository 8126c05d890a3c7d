#!/usr/bin/env bash
# The tray icon's test on a virtual X display with trayer as the tray host.
set -euo pipefail
tests=$1
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0"
exec xvfb-run -a bash -c '
  trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 24 &
  host=$!
  trap "kill $host 2>/dev/null || true" EXIT
  QT_QPA_PLATFORM=xcb "$1" --gtest_filter="GuiTray.*" --gtest_also_run_disabled_tests
  status=$?
  exit $status
' tray "$tests"
