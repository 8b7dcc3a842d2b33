# bash completion for tagsplice                              -*- shell-script -*-
# Installed as share/bash-completion/completions/tagsplice. The option list
# is the one `tagsplice --help` prints (tests/completion.sh checks it).

_tagsplice()
{
    local cur prev
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    local options='-i --input -x --xpath -t --text -s --set --make --delete
        --add --insert-before --insert-after --ns --transform --strict --all
        --create -e --escape --get --count --json --ignore-missing -n
        --dry-run --diff --detailed-exitcode --wait -v --verbose -q --quiet
        --help -h --version'

    case $prev in
        -i | --input | --transform)
            # A file, or - for standard input.
            local IFS=$'\n'
            COMPREPLY=($(compgen -f -- "$cur"))
            [ "$cur" != - ] || COMPREPLY+=(-)
            compopt -o filenames 2>/dev/null
            return
            ;;
        -x | --xpath | -t | --text | -s | --set | --make | --delete | --add | \
        --insert-before | --insert-after | --ns | --wait)
            # A path, a text, a prefix or a number: nothing to offer.
            return
            ;;
    esac

    case $cur in
        --*=*)
            # --input=FILE and --transform=FILE
            case ${cur%%=*} in
                --input | --transform)
                    local IFS=$'\n' name=${cur%%=*}
                    COMPREPLY=($(compgen -f -P "$name=" -- "${cur#*=}"))
                    ;;
            esac
            return
            ;;
        -*)
            COMPREPLY=($(compgen -W "$options" -- "$cur"))
            return
            ;;
    esac
} &&
    complete -F _tagsplice tagsplice tagsplice.exe

# ex: filetype=sh
