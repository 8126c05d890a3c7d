#!/usr/bin/env bash
# The main window's screenshots on a virtual X display (xvfb-run), saved
# into the build folder's artefacts/gui/xcb/ by the screenshot test.
set -euo pipefail
tests=$1
# libxkbcommon duplicates strings with strndup from buffers without a final
# zero, which is allowed; the strict string checks would call it an overflow.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0"
exec xvfb-run -a env QT_QPA_PLATFORM=xcb "$tests" --gtest_filter='GuiScreenshots.*'
