#!/usr/bin/env bash
# docs/configuration.md against the configuration reader: every element the
# reader knows (the names its rules compare with, and every element of the
# file a fresh station writes) has a row in the page, and every element the
# page's tables name is one the reader knows.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_workspace docs-config
page="$src/docs/configuration.md"
parser="$src/core/src/config/reader/CConfigurationParser.cpp"
[ -f "$page" ] || fail "no $page"

"$zvtool" config write "$T/settings" >/dev/null
{
  grep -E 'inSection\(|inSubsection\(|inGroup\(|name == "|\{"[a-z_]+", Section::' "$parser" |
    grep -oE '"[a-z][a-z0-9_-]*"' | tr -d '"'
  grep -oE '<[a-z][a-z0-9_-]*' "$T/settings/config2.xml" | tr -d '<'
} | sort -u >"$T/known"
[ "$(wc -l <"$T/known")" -gt 100 ] || fail "too few elements found: the rules' form has changed? $(tr '\n' ' ' <"$T/known")"

# The element names of the page's table rows (first column, or a name in
# parentheses after it).
grep '^| `<' "$page" | grep -oE '`<[a-z][a-z0-9_-]*>`' | tr -d '`<>' | sort -u >"$T/documented"

missing=$(comm -23 "$T/known" "$T/documented" | tr '\n' ' ')
[ -z "$missing" ] || fail "elements the reader knows that docs/configuration.md lacks: $missing"
unknown=$(comm -13 "$T/known" "$T/documented" | tr '\n' ' ')
[ -z "$unknown" ] || fail "elements in docs/configuration.md the reader does not know: $unknown"

# The keywords the tables' last column allows are the reader's.
for keyword in $(grep '^| `<' "$page" | awk -F'|' '{print $(NF-1)}' | grep -oE '`[A-Z][A-Z0-9_-]+`' | tr -d '`' | sort -u); do
  grep -qF "\"$keyword\"" "$src/core/src/config/writer/ConfigKeywords.h" ||
    fail "docs/configuration.md names the keyword $keyword, which the reader does not know"
done
echo ok
