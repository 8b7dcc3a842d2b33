#!/usr/bin/env bash
# Builds the Ansible collection, installs it in a scratch folder and runs
# the playbook against this machine with the built tagsplice on PATH.
#   tests/ansible/run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
command -v ansible-playbook >/dev/null || { echo "ansible-core not installed"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tagsplice-ansible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/work" "$scratch/collections" "$scratch/dist"
export ANSIBLE_COLLECTIONS_PATH="$scratch/collections"
ansible-galaxy collection build "$root/ansible" --output-path "$scratch/dist" >/dev/null
tar -tzf "$scratch"/dist/tagsplice-xml-*.tar.gz | grep -x LICENSE >/dev/null ||
  { echo "the collection carries no LICENSE" >&2; exit 1; }
ansible-galaxy collection install "$scratch"/dist/tagsplice-xml-*.tar.gz \
  -p "$scratch/collections" >/dev/null

# The module's documentation against the arguments it takes: ansible-test's
# validate-modules, run as its own script (ansible-test itself wants to
# download into a virtual environment), less what the collection's sanity
# ignore files list (MIT is no GPLv3 header; run_command has no timeout).
validator=$(/usr/bin/python3 -c 'import ansible_test, os; print(os.path.dirname(ansible_test.__file__))' 2>/dev/null)/_util/controller/sanity/validate-modules
if [ -f "$validator/validate.py" ] && /usr/bin/python3 -c 'import voluptuous' 2>/dev/null; then
  collection="$scratch/collections/ansible_collections/tagsplice/xml"
  # It exits 3 for any error found, the ignored one included.
  (cd "$collection" && PYTHONPATH="$scratch/collections:$validator" \
    /usr/bin/python3 "$validator/validate.py" --format json --arg-spec \
      --collection ansible_collections/tagsplice/xml --collection-version 1.0.0 \
      plugins/modules/tagsplice.py > "$scratch/validate.json") || true
  # The codes the collection's sanity ignore files list, each with its reason.
  ignored=$(sed -n 's/^plugins\/modules\/tagsplice\.py validate-modules:\([a-z0-9-]*\).*/\1/p' \
    "$root"/ansible/tests/sanity/ignore-*.txt | sort -u | tr '\n' ' ')
  found=$(IGNORED="$ignored" /usr/bin/python3 -c 'import json, os, sys
ignored = os.environ["IGNORED"].split()
codes = [e["code"] for f in json.load(sys.stdin).values() for e in f["errors"]]
print(" ".join(c for c in codes if c not in ignored))' \
    < "$scratch/validate.json")
  if [ -n "$found" ]; then
    echo "validate-modules: $found" >&2
    exit 1
  fi
  echo "validate-modules: the module's documentation matches its arguments"
fi
# The backup copy against a hostile folder, names fixed (a playbook cannot
# know the module's PID to plant a link at its backup's name).
/usr/bin/python3 "$here/test_backup.py" "$root/ansible/plugins/modules/tagsplice.py"
echo "backup: the copy is made safely"
export ANSIBLE_LOCAL_TEMP="$scratch/tmp" ANSIBLE_REMOTE_TEMP="$scratch/tmp"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
export PATH="$build:$PATH"
ansible-playbook -i localhost, "$here/playbook.yml" -e "work=$scratch/work"
echo "ansible: the collection's module passed its playbook"
