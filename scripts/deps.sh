#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need.
# Idempotent: packages already present are not fetched again.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config binutils file
  # libraries of the build
  libssl-dev openssl
  libcurl4-openssl-dev
  libxerces-c-dev
  libtiff-dev
  liblog4cxx-dev
  libqpdf-dev
  libpng-dev libjpeg-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-utils time
  qpdf poppler-utils libnss3-tools
  libtiff-tools tzdata python3
  # counting the opens of a document in the swap tests
  strace
  # the quick start test looks at the console's listening socket (ss)
  iproute2
  faketime
  # SMTP and ODBC peers of the log targets' tests
  python3-aiosmtpd
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql
  postgresql postgresql-client sqlite3
  # card readers: PKCS#11 headers, SoftHSM2 tokens and pkcs11-tool
  libp11-kit-dev softhsm2 opensc
  # fuzzing (scripts/fuzz.sh): clang 16 with its sanitizer and libFuzzer
  # runtimes; clang 14 cannot compile qpdf 11's headers in C++20 mode
  clang-16 libclang-rt-16-dev
  # desktop program: Qt 6 Widgets with Qt Test and the offscreen and xcb
  # platforms, QtPdf, Linguist's CMake support (lupdate, lrelease), Qt's own
  # German texts, and a virtual display for screenshots
  qt6-base-dev qt6-pdf-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  xvfb xauth
  # the run command's smoke run: finding the main window (xwininfo), taking
  # its picture (xwd) and saving it as PNG (xwdtopnm, pnmtopng)
  x11-utils x11-apps netpbm
  # a system tray host on the virtual display for the tray icon's test
  trayer
  # compiler cache: rebuilds of unchanged sources come from it
  ccache
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
