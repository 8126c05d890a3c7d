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
signer=$(serial digsig)
one_page="$src/fuzz/seeds/pdf/one-page.pdf"

# mapped NAME: whether the last run's loader trace (run_traced) shows a file
# whose name holds NAME.
run_traced() { LD_DEBUG=files "$@" >run.out 2>run.err; }
mapped() { grep -q "file=[^ ]*$1" run.err; }

make_layout "$T/full"
zvtool="$T/full/bin/zvtool"

run_traced "$zvtool" sign --cert "$signer" --mode 10 "$one_page" "$T/doc.p7s" || fail "detached signature: $(cat run.err)"
! mapped libPeltoPdf || fail "a detached signature loaded the PDF engine"
! mapped libqpdf || fail "a detached signature loaded qpdf"

run_traced "$zvtool" sign --cert "$signer" --mode 20 "$one_page" "$T/signed.pdf" || fail "PDF signature: $(cat run.err)"
mapped libPeltoPdf || fail "a PDF signature did not load the PDF engine"
mapped libqpdf || fail "a PDF signature did not load qpdf"
"$zvtool" sign --cert "$signer" --mode 20 "$T/signed.pdf" "$T/twice.pdf" >/dev/null || fail "second PDF signature"

# Without the module.
make_layout "$T/noengine"
rm "$T/noengine/lib/libPeltoPdf.so"
zvtool="$T/noengine/bin/zvtool"
"$zvtool" sign --cert "$signer" --mode 10 "$one_page" "$T/again.p7s" >/dev/null || fail "detached signature without the engine"
set +e
PELTOAPI_STDERR=1 "$zvtool" sign --cert "$signer" --mode 20 "$one_page" "$T/none.pdf" >out 2>err
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "a PDF signature without the engine succeeded"
grep -q -- "-3002" out err || fail "no internal error: $(cat out err)"
grep -qF "the PDF engine cannot be loaded from $T/noengine/lib/libPeltoPdf.so" err || fail "the module is not named: $(cat err)"
[ ! -e "$T/none.pdf" ] || fail "a failed PDF signature left an output"

# A module of another build is refused as well.
cp "$ZV_LIB/libZvXml.so" "$T/noengine/lib/libPeltoPdf.so"
set +e
PELTOAPI_STDERR=1 "$zvtool" sign --cert "$signer" --mode 20 "$one_page" "$T/none.pdf" >out 2>err
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "a PDF signature with a foreign engine succeeded"
grep -qF "is not the one of this library's build" err || fail "a foreign engine is not refused: $(cat err)"
[ ! -e "$T/none.pdf" ] || fail "a refused PDF signature left an output"
echo "pdf engine: all cases passed"
