#!/usr/bin/env bash
# Renders a generated report in headless Chromium and checks the page the browser built: every
# section present, the plots drawn, and a value holding markup shown as text, not run. Takes a
# screenshot too (a PNG must come out).
# usage: report_in_browser.sh LODMATCH LODMATCH_REPO
set -euo pipefail
lodmatch=$(realpath "$1")
repo=$(realpath "$2")
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  echo "FAIL: chromium is not installed (scripts/install-dependencies installs it)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Thirty people on each side, one of them named with markup.
{
  echo "id,name,city"
  for i in $(seq 1 30); do echo "a$i,Person$i Surname$((i % 7)),City$((i % 5))"; done
  echo "a31,\"<script>document.title='owned'</script> Mallory\",Nowhere"
} >a.csv
{
  echo "id,name,city"
  for i in $(seq 1 30); do echo "b$i,Person$i Surname$((i % 7)),City$((i % 5))"; done
  echo "b31,\"<script>document.title='owned'</script> Mallory\",Nowhere"
} >b.csv
{
  echo "source,target"
  for i in $(seq 1 31); do echo "a$i,b$i"; done
} >gold.csv
"$repo" build in=a.csv out=a id=id >/dev/null 2>&1
"$repo" build in=b.csv out=b id=id >/dev/null 2>&1
"$repo" labels src=a trg=b in=gold.csv out=gold.labels >/dev/null 2>&1
"$lodmatch" job=auto src=a trg=b output=out/ name=r log=run.log >/dev/null
"$lodmatch" job=report src=a trg=b align=out/r.align block=out/r.block score=out/r.score \
  result=out/r.result label=gold.labels model=out/r.model output=out/ name=r log=run.log \
  >/dev/null

options=(--headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1000,2000)
"$browser" "${options[@]}" --dump-dom "file://$work/out/r.html" >dom.html 2>/dev/null
for section in run alignment blocking scores quality model samples; do
  grep -q "<section id=\"$section\">" dom.html || fail "section $section missing"
done
[ "$(grep -o '<rect class="bar"' dom.html | wc -l)" -gt 0 ] || fail "no histogram bars drawn"
grep -q '<polyline class="curve"' dom.html || fail "no curves drawn"
grep -q '<title>lodmatch report: r</title>' dom.html || fail "the page's title changed"
grep -q '<script' dom.html && fail "a value became a script element"
grep -q "&lt;script&gt;document.title='owned'&lt;/script&gt; Mallory" dom.html ||
  fail "the value holding markup is not shown as text"
"$browser" "${options[@]}" --screenshot="$work/shot.png" "file://$work/out/r.html" \
  >/dev/null 2>&1
[ "$(head -c 4 shot.png | tail -c 3)" = "PNG" ] || fail "no screenshot"
echo "report rendered: sections, plots and escaped values as expected"
