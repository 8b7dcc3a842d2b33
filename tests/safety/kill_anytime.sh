#!/usr/bin/env bash
# Kills the tool with SIGKILL at moments spread over a whole edit of a
# 64 MiB document (plain and --strict), and over a whole configuration transform (--transform) of
# a 64 MiB Web.config; after every kill the file must be byte-equal to the
# old or the new content, and keep its extended attribute where the file
# system takes user.* attributes.
#
# What a kill may leave behind: the new content is written to a nameless
# file (O_TMPFILE) that vanishes with the process, and is given a name only
# after it is complete and synced, just before it is renamed over the
# original. So only a kill between those two calls leaves a complete
# ".NAME.tagsplice-PID-N" file beside the original. Where the file system
# has no O_TMPFILE the new file is named from the start, and a kill while
# writing leaves it (incomplete). The test reports every such file and fails
# on any other leftover.
source "$(dirname "$0")/common.sh"

kills=${KILLS:-60}
work="$scratch/work"

attributes=no
probe="$scratch/probe"
: > "$probe"
if command -v setfattr >/dev/null && setfattr -n user.probe -v 1 "$probe" 2>/dev/null; then
  attributes=yes
fi

# kill_runs LABEL ORIGINAL EXPECTED ARG...: times clean runs of the tool on a
# copy of ORIGINAL with ARG... (each must give EXPECTED), then kills runs at
# moments spread from their start to past their end.
kill_runs() {
  local label=$1 original=$2 expected=$3
  shift 3
  prepare() {
    rm -rf "$work"
    mkdir "$work"
    cp "$original" "$work/f.xml"
    if [ "$attributes" = yes ]; then setfattr -n user.origin -v kept "$work/f.xml"; fi
  }
  # Time clean runs (the slowest of three, in microseconds) to spread the
  # kills from the start of a run to past its end.
  local span=0 i start took
  for ((i = 0; i < 3; i++)); do
    prepare
    start=$(date +%s%N)
    "$tool" -i "$work/f.xml" "$@" || fail "$label: clean run failed"
    took=$((($(date +%s%N) - start) / 1000))
    ((took > span)) && span=$took
    cmp -s "$work/f.xml" "$expected" || fail "$label: clean run gave the wrong file"
  done

  local old=0 new=0 leftovers=0 k delay pid entry
  for ((k = 0; k < kills; k++)); do
    prepare
    # From the start of the run to half as long again as its slowest end.
    delay=$((span * 3 * k / (2 * kills) + RANDOM % 500))
    "$tool" -i "$work/f.xml" "$@" &
    pid=$!
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if cmp -s "$work/f.xml" "$original"; then
      old=$((old + 1))
    elif cmp -s "$work/f.xml" "$expected"; then
      new=$((new + 1))
    else
      fail "$label: kill $k after ${delay}us: file is neither old nor new"
    fi
    if [ "$attributes" = yes ] &&
       [ "$(getfattr --only-values -n user.origin "$work/f.xml" 2>/dev/null)" != kept ]; then
      fail "$label: kill $k after ${delay}us: the extended attribute is lost"
    fi
    for entry in $(ls -A "$work"); do
      [ "$entry" = f.xml ] && continue
      [[ $entry == .f.xml.tagsplice-* ]] || fail "$label: kill $k: stray file $entry"
      leftovers=$((leftovers + 1))
    done
  done
  echo "$label: kills: $kills over ${span}us; old content $old, new content" \
    "$new, temporary files left $leftovers"
  # Not a failure, but then the kills missed part of the run.
  ((old > 0 && new > 0)) || echo "note: every kill found the same content"
}

original="$scratch/original.xml"
expected="$scratch/expected.xml"
make_document "$original" $((64 * 1024)) 4
expected_edit "$original" "$expected" "fresh value"
kill_runs edit "$original" "$expected" -x "$(path_of 4)" -t "fresh value"
# The strict walk of a large document reads it over slices on worker
# threads while the file's head is copied on another.
kill_runs "strict edit" "$original" "$expected" --strict \
  -x "/root$(path_of 4)" -t "fresh value"
rm -f "$original" "$expected"

# A Web.config of 64 MiB of settings and its release transform: a setting
# near the start removed, one near the end set, the compilation's debug
# attribute removed and a setting inserted at the end of appSettings.
web="$scratch/Web.config"
awk 'BEGIN {
  printf "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<configuration>\r\n  <appSettings>\r\n"
  n = int(64 * 1024 * 1024 / 60)
  for (i = 0; i < n; i++)
    printf "    <add key=\"Setting.%07d\" value=\"some value\" />\r\n", i
  printf "  </appSettings>\r\n  <system.web>\r\n"
  printf "    <compilation debug=\"true\" targetFramework=\"4.8\" />\r\n"
  printf "  </system.web>\r\n</configuration>\r\n"
}' > "$web"
last=$(awk 'END { printf "%07d", int(64 * 1024 * 1024 / 60) - 1 }' /dev/null)
transform="$scratch/Web.Release.config"
cat > "$transform" <<XDT
<configuration xmlns:xdt="http://schemas.microsoft.com/XML-Document-Transform">
  <appSettings>
    <add key="Setting.0000002" xdt:Transform="Remove" xdt:Locator="Match(key)" />
    <add key="Setting.$last" value="release"
         xdt:Transform="SetAttributes" xdt:Locator="Match(key)" />
    <add key="Release" value="yes" xdt:Transform="Insert" />
  </appSettings>
  <system.web>
    <compilation xdt:Transform="RemoveAttributes(debug)" />
  </system.web>
</configuration>
XDT
# What the transform must give, made here by hand.
web_expected="$scratch/Web.expected.config"
perl -0777 -pe '
  s/    <add key="Setting\.0000002" value="some value" \/>\r\n//;
  s/(<add key="Setting\.'"$last"'" value=")some value(" \/>\r\n)/${1}release$2    <add key="Release" value="yes" \/>\r\n/;
  s/<compilation debug="true" /<compilation /;
' "$web" > "$web_expected"
cmp -s "$web" "$web_expected" && fail "the expected transform changes nothing"
kill_runs transform "$web" "$web_expected" --transform "$transform"
