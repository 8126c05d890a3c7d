#!/usr/bin/env bash
# The PDF engine (libPeltoPdf.so beside the signing library, with qpdf and
# the libraries it links) is loaded by the calls that need it and by no
# other: a CMS signature and the check of a plain signed PDF run without it,
# a PDF signature loads it. Without the module, or with one of another build,
# a PDF signature fails with the library's internal error, names the file
# and writes nothing, while the other calls go on working.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace pdf-engine
make_pki
export PELTOAPI_STORE="$P/store" PELTOAPI_TRUST="$T/trust"
trust_folder "$T/trust" "$P/root/ca.crt"
cd "$T"
# The layouts hold no application home: the build's catalogue.
export ZV_APP_HOME="$ZV_BIN/../share/zorvalis"
signer=$(serial digsig)
one_page="$src/fuzz/seeds/pdf/one-page.pdf"

# mapped NAME: whether the last run's loader trace (run_traced) shows a file
# whose name holds NAME.
run_traced() { LD_DEBUG=files "$@" >run.out 2>run.err; }
mapped() { grep -q "file=[^ ]*$1" run.err; }
# What the last traced run wrote, without the loader's lines.
said() { cat run.out; grep -v '^ *[0-9]*:' run.err || true; }

make_layout "$T/full"
zvtool="$T/full/bin/zvtool"

run_traced "$zvtool" sign --cert "$signer" --mode 10 "$one_page" "$T/doc.p7s" || fail "detached signature: $(said)"
! mapped libPeltoPdf || fail "a detached signature loaded the PDF engine"
! mapped libqpdf || fail "a detached signature loaded qpdf"

run_traced "$zvtool" sign --cert "$signer" --mode 20 "$one_page" "$T/signed.pdf" || fail "PDF signature: $(said)"
mapped libPeltoPdf || fail "a PDF signature did not load the PDF engine"
mapped libqpdf || fail "a PDF signature did not load qpdf"
"$zvtool" sign --cert "$signer" --mode 20 "$T/signed.pdf" "$T/twice.pdf" >/dev/null || fail "second PDF signature"

# The check of a plain signed PDF reads its signatures itself; one that
# compares an earlier revision with the last state needs the engine.
run_traced "$zvtool" verify "$T/signed.pdf" || fail "the check of the signed PDF failed: $(said)"
! mapped libPeltoPdf || fail "the check of a plain signed PDF loaded the PDF engine"
! mapped libqpdf || fail "the check of a plain signed PDF loaded qpdf"
run_traced "$zvtool" verify "$T/twice.pdf" || fail "the check of the twice signed PDF failed: $(said)"
mapped libPeltoPdf || fail "the comparison of revisions did not load the PDF engine"

# Without the module. The library's trace says why a call failed.
printf '[Trace]\nFile=%s\nLevel=1\n' "$T/trace.log" >"$PELTOAPI_CONF"
make_layout "$T/noengine"
rm "$T/noengine/lib/libPeltoPdf.so"
zvtool="$T/noengine/bin/zvtool"
"$zvtool" sign --cert "$signer" --mode 10 "$one_page" "$T/again.p7s" >/dev/null || fail "detached signature without the engine"
set +e
"$zvtool" sign --cert "$signer" --mode 20 "$one_page" "$T/none.pdf" >out 2>err
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "a PDF signature without the engine succeeded"
grep -q -- "-3002" out err || fail "no internal error: $(cat out err)"
grep -qF "the PDF engine cannot be loaded from $T/noengine/lib/libPeltoPdf.so" trace.log ||
  fail "the module is not named: $(cat trace.log)"
[ ! -e "$T/none.pdf" ] || fail "a failed PDF signature left an output"
"$zvtool" verify "$T/signed.pdf" >out 2>&1 || fail "the check of a plain signed PDF needs the engine: $(cat out)"
set +e
"$zvtool" verify "$T/twice.pdf" >out 2>err
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "exit code $rc for a comparison of revisions without the engine: $(cat out err)"
iconv -f latin1 -t utf-8 out >report
grep -q "Bei der Prüfung ist ein interner Fehler aufgetreten." report || fail "the report does not say why: $(cat report)"
grep -c "<signature>valid</signature>" report | grep -qx 1 || fail "the last signature is not valid: $(cat report)"

# A module of another build is refused as well.
cp "$ZV_LIB/libZvXml.so" "$T/noengine/lib/libPeltoPdf.so"
set +e
"$zvtool" sign --cert "$signer" --mode 20 "$one_page" "$T/none.pdf" >out 2>err
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "a PDF signature with a foreign engine succeeded"
grep -qF "the PDF engine at $T/noengine/lib/libPeltoPdf.so is not the one of this library's build" trace.log ||
  fail "a foreign engine is not refused: $(cat trace.log)"
[ ! -e "$T/none.pdf" ] || fail "a refused PDF signature left an output"
echo "pdf engine: all cases passed"
