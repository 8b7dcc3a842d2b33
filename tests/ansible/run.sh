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
tar -tzf "$scratch"/dist/tagsplice-xml-*.tar.gz | grep -qx LICENSE ||
  { echo "the collection carries no LICENSE" >&2; exit 1; }
ansible-galaxy collection install "$scratch"/dist/tagsplice-xml-*.tar.gz \
  -p "$scratch/collections" >/dev/null
export ANSIBLE_LOCAL_TEMP="$scratch/tmp" ANSIBLE_REMOTE_TEMP="$scratch/tmp"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
export PATH="$build:$PATH"
ansible-playbook -i localhost, "$here/playbook.yml" -e "work=$scratch/work"
echo "ansible: the collection's module passed its playbook"
