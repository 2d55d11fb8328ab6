# The words bash's completion offers for the end of each LINE, one a line, each LINE's
# followed by an empty line. The function `complete -p ferrule` names is called as bash
# calls it: LINE split into words at blanks, and "--file=ga" into "--file", "=" and "ga"
# as bash's default COMP_WORDBREAKS splits it.
#   bash complete.bash COMPLETION_DIR LINE...
# shellcheck source=/dev/null
source "$1/ferrule"
shift
registered=$(complete -p ferrule) || exit 1
function=$(sed -nE 's/.* -F ([^ ]+) .*/\1/p' <<<"$registered")
[ -n "$function" ] || { echo "complete.bash: no function in: $registered" >&2; exit 1; }

for line; do
    read -ra typed <<<"$line"
    [[ $line == *' ' ]] && typed+=("")
    COMP_WORDS=()
    for word in "${typed[@]}"; do
        if [[ $word == --*=* ]]; then
            COMP_WORDS+=("${word%%=*}" "=")
            [ -z "${word#*=}" ] || COMP_WORDS+=("${word#*=}")
        else
            COMP_WORDS+=("$word")
        fi
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$function" ferrule "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
    echo
done
