#!/usr/bin/env bash
# The bash completion of vq42xx against the program: subcommands, options,
# the names an option takes, file names, and resource names whose colons
# bash splits into words of their own.
# Arguments: bash-completion's main script, ours, the program.
source "$1"
source "$2"
program=$3
failed=0

# Completes the line of `words` as bash splits it at colons; prints the
# candidates, separated by blanks.
complete_words() {
    COMP_WORDS=("$program")
    local word part
    for word in "$@"; do
        if [[ -z $word ]]; then
            COMP_WORDS+=("")
            continue
        fi
        # A run of colons becomes a word of its own.
        while IFS= read -r part; do
            [[ -n $part ]] && COMP_WORDS+=("$part")
        done < <(sed -E 's/(:+)/\n\1\n/g' <<<"$word")
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$program $*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _vq42xx
    echo "${COMPREPLY[*]}"
}

expect() {
    local expected=$1
    shift
    local got
    got=$(complete_words "$@")
    if [[ $got != "$expected" ]]; then
        echo "completing '$*': got '$got', expected '$expected'"
        failed=1
    fi
}

expect "set setup selftest" se
expect "--wave" set 1 --wav
expect "sine square" set 1 --wave s
expect "linear log" sweep 1 --mode ""
expect "SIM0001::0::INSTR SIM0002::0::INSTR" --visa @sim:VQ4220,VQ4210 -r USB0::0xF4ED::0xEE3A::SIM
cd "$(mktemp -d)" && touch wave.csv && expect "wave.csv" arb upload 3 wa
exit $failed
