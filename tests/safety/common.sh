# Shared helpers of the safety tests. Each test sources this file, gets the
# tool's path as $1, and works in a scratch folder removed on exit.
set -euo pipefail

tool=$(readlink -f "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tagsplice-safety.XXXXXX")
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# make_document FILE KIB DEPTH: writes a document of about KIB KiB whose
# elements /e1/.../eDEPTH all stand at its very end, so that every first
# occurrence is found last. The final element holds "old".
make_document() {
  local file=$1 kib=$2 depth=$3
  awk -v kib="$kib" -v depth="$depth" 'BEGIN {
    printf "<?xml version=\"1.0\"?>\n<root>\n"
    line = "  <item id=\"0000000\" kind=\"filler\"><name>some filler text</name><v>42</v></item>\n"
    n = int(kib * 1024 / length(line))
    for (i = 0; i < n; i++) {
      printf "  <item id=\"%07d\" kind=\"filler\"><name>some filler text</name><v>42</v></item>\n", i
    }
    for (d = 1; d <= depth; d++) printf "<e%d>", d
    printf "old"
    for (d = depth; d >= 1; d--) printf "</e%d>", d
    printf "\n</root>\n"
  }' > "$file"
}

# path_of DEPTH: the path that names the final element of make_document.
path_of() {
  local depth=$1 d path=""
  for ((d = 1; d <= depth; d++)); do path+="/e$d"; done
  echo "$path"
}

# expected_edit IN OUT TEXT: what a successful edit of make_document's
# output with TEXT must give.
expected_edit() {
  local in=$1 out=$2 text=$3
  # The only "old" between tags is the final element's content.
  TEXT=$text perl -0777 -pe 's/>old</>$ENV{TEXT}</' "$in" > "$out"
}

# only_entries DIR NAME...: fails unless DIR holds exactly these names.
only_entries() {
  local dir=$1
  shift
  local want have
  want=$(printf '%s\n' "$@" | sort)
  have=$(ls -A "$dir" | sort)
  [ "$want" = "$have" ] || fail "folder $dir holds: $(echo $have)"
}
