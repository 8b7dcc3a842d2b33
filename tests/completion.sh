#!/usr/bin/env bash
# The shell completions in packaging/completion/: every option that
# `tagsplice --help` lists is in the bash, zsh and fish scripts (and no
# option the tool lacks is), and each shell that is installed completes
# with them: `--st` to --strict, -i to the files of the folder.
#   tests/completion.sh TAGSPLICE
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$here/../packaging/completion
bash_script=$dir/tagsplice.bash
zsh_script=$dir/_tagsplice
fish_script=$dir/tagsplice.fish
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# The options of --help: the words at the start of its option lines.
help_options=$("$tool" --help |
  sed -n '/^Options/,/^$/p' |
  grep -oE '^  (-[a-z], )?--?[a-z][a-z-]*(, -[a-z])?' |
  grep -oE -- '--?[a-z][a-z-]*' | sort -u)
[ "$(wc -l <<<"$help_options")" -ge 30 ] ||
  fail "--help lists only $(wc -l <<<"$help_options") options"
for option in --strict --create --delete --json --diff --detailed-exitcode \
              --transform -q -i --input; do
  grep -qx -- "$option" <<<"$help_options" || fail "--help lacks $option"
done

# The options each script names.
bash_options=$(sed -n "/local options='/,/'$/p" "$bash_script" |
  grep -oE -- "(^|[ '])--?[a-z][a-z-]*" | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
zsh_options=$(grep -oE -- "(^|[{,'*)])--?[a-z][a-z-]*" "$zsh_script" |
  grep -oE -- '--?[a-z][a-z-]*' | sort -u)
fish_options=$(
  grep -oE -- ' -s [a-z]' "$fish_script" | sed 's/ -s /-/'
  grep -oE -- ' -l [a-z][a-z-]*' "$fish_script" | sed 's/ -l /--/'
)
fish_options=$(sort -u <<<"$fish_options")
for shell in bash zsh fish; do
  listed=${shell}_options
  missing=$(comm -23 <(echo "$help_options") <(echo "${!listed}"))
  extra=$(comm -13 <(echo "$help_options") <(echo "${!listed}"))
  [ -z "$missing" ] || fail "$shell completion lacks:" $missing
  [ -z "$extra" ] || fail "$shell completion names options --help does not:" $extra
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/files"
touch "$scratch/files/app.config" "$scratch/files/web.config"

# bash: the function the script registers, asked as bash asks it.
bash_complete() {
  (cd "$scratch/files" && bash --norc -c '
    bash_completion=/usr/share/bash-completion/bash_completion
    [ -r "$bash_completion" ] && source "$bash_completion"
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _tagsplice tagsplice "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_script" "$@")
}
[ "$(bash_complete tagsplice --st)" = --strict ] ||
  fail "bash: --st does not complete to --strict: $(bash_complete tagsplice --st)"
[ "$(bash_complete tagsplice --detailed)" = --detailed-exitcode ] ||
  fail "bash: --detailed does not complete to --detailed-exitcode"
[ "$(bash_complete tagsplice --strict -i ap)" = app.config ] ||
  fail "bash: -i ap does not complete to app.config: $(bash_complete tagsplice --strict -i ap)"
[ "$(bash_complete tagsplice --input=we)" = --input=web.config ] ||
  fail "bash: --input=we does not complete to --input=web.config"
[ -z "$(bash_complete tagsplice -x /conf)" ] ||
  fail "bash: a path is completed"
all=$(bash_complete tagsplice -)
missing=$(comm -23 <(echo "$help_options") <(sort -u <<<"$all"))
[ -z "$missing" ] || fail "bash: - does not offer:" $missing
echo "bash: --st completes to --strict, -i to files, - to every option"
if [ -r /usr/share/bash-completion/bash_completion ]; then
  echo "bash: with bash-completion loaded"
fi

# zsh: the script must load; completing needs a terminal, so it is only
# parsed and its function defined.
if command -v zsh >/dev/null; then
  zsh -f -c "autoload -Uz compinit && compinit -u -d $scratch/zcompdump &&
             fpath=($dir \$fpath) && autoload -Uz _tagsplice &&
             whence -w _tagsplice" >/dev/null ||
    fail "zsh: the completion does not load"
  zsh -n "$zsh_script" || fail "zsh: syntax error"
  echo "zsh: the completion loads"
else
  echo "zsh: not installed, only the option list checked"
fi

# fish: `complete -C` asks fish itself.
if command -v fish >/dev/null; then
  fish_complete() {
    (cd "$scratch/files" && HOME=$scratch fish --no-config -c \
      "source $fish_script; complete -C '$1'" | cut -f1)
  }
  grep -qx -- --strict <<<"$(fish_complete 'tagsplice --st')" ||
    fail "fish: --st does not complete to --strict"
  grep -qx app.config <<<"$(fish_complete 'tagsplice -i ap')" ||
    fail "fish: -i ap does not complete to app.config"
  echo "fish: --st completes to --strict, -i to files"
else
  echo "fish: not installed, only the option list checked"
fi
exit $failed
