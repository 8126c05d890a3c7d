#!/usr/bin/env bash
# zvtool profiles: the listing of a profiles file in ISO-8859-1, the exit
# codes of a broken file, a missing one and a wrong call, and the end of a
# program without the XML module.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace profiles

# ISO-8859-1 bytes in, UTF-8 out; a value's line break stays on its line.
printf '<?xml version="1.0" encoding="ISO-8859-1"?>\n<profiles>
  <section>
    <config><name>M\xfcnchen</name><description>B\xfcro &amp; Lager&#10;Nord</description>
      <location>/srv/m/config2.xml</location><homepath>/srv/m</homepath></config>
    <name>S\xfcd</name>
  </section>
  <section><name>Leer</name></section>
</profiles>\n' >"$T/profiles.xml"
out=$("$zvtool" profiles "$T/profiles.xml") || fail "a good file failed: $out"
diff -u <(printf '%s\n' 'section: Süd' '  profile: München' '    description: Büro & Lager\nNord' \
  '    location: /srv/m/config2.xml' '    homepath: /srv/m' 'section: Leer' 'parse: succeeded') <(printf '%s\n' "$out") \
  || fail "listing differs"

# A file cut inside its second section: the first is listed, the exit
# status says the parse failed.
head -c "$(grep -b -o '<section><name>Leer' "$T/profiles.xml" | cut -d: -f1)" "$T/profiles.xml" >"$T/cut.xml"
printf '<section><name>Leer' >>"$T/cut.xml"
set +e
out=$("$zvtool" profiles "$T/cut.xml" 2>"$T/err")
rc=$?
set -e
[ "$rc" = 1 ] || fail "cut file: exit $rc"
grep -qx 'section: Süd' <<<"$out" || fail "cut file: completed section missing: $out"
! grep -q 'Leer' <<<"$out" || fail "cut file: open section listed: $out"
grep -qx 'parse: failed' <<<"$out" || fail "cut file: $out"
grep -q 'FATAL' "$T/err" || fail "cut file: no fatal trace"

for args in "profiles $T/absent.xml:1" "profiles:2" "profiles a b:2"; do
  set +e
  # shellcheck disable=SC2086
  "$zvtool" ${args%:*} >/dev/null 2>&1
  rc=$?
  set -e
  [ "$rc" = "${args##*:}" ] || fail "zvtool ${args%:*}: exit $rc"
done

# The XML module is loaded from the libraries' folder by the first file
# read: without it the program ends with a message naming the file it
# missed, and does not take the file for a broken one.
make_layout "$T/noxml"
rm "$T/noxml/lib/libZvXml.so"
set +e
out=$("$T/noxml/bin/zvtool" profiles "$T/profiles.xml" 2>"$T/err")
rc=$?
set -e
[ "$rc" = 1 ] || fail "without the XML module: exit $rc"
! grep -q 'parse:' <<<"$out" || fail "without the XML module the file was judged: $out"
grep -q "Das XML-Modul wurde nicht geladen." "$T/err" || fail "without the XML module: $(cat "$T/err")"
grep -q "the XML module cannot be loaded from $T/noxml/lib/libZvXml.so" "$T/err" \
  || fail "without the XML module: $(cat "$T/err")"
echo ok
