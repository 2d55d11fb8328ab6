# The matches zsh's completion system adds for the end of each LINE, one a line, each
# LINE's followed by an empty line: LINE and a Tab are typed into an interactive zsh that
# has COMPLETION_DIR on its $fpath and has run compinit, and whose compadd records what
# it adds.
#   zsh complete.zsh COMPLETION_DIR LINE...
zmodload zsh/zpty || exit 1
work=$(mktemp -d) || exit 1
trap 'zpty -d typed 2>/dev/null; rm -rf $work' EXIT
export COMPLETION_DIR=$1 COMPLETION_HITS=$work/hits
shift

cat >$work/setup.zsh <<'SETUP'
PS1= RPS1=
bindkey -e
# No listing, and so no question whether to list: the matches are read from the hits file.
unsetopt auto_list list_beep beep
fpath=($COMPLETION_DIR $fpath)
autoload -Uz compinit && compinit -u -D
compadd() {
    # A call that only asks what would match (-O, -A, -D) adds nothing.
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
        builtin compadd "$@"
        return
    fi
    local -a added
    builtin compadd -A added "$@"
    (( $#added == 0 )) || print -rl -- $added >>$COMPLETION_HITS
    builtin compadd "$@"
}
complete-and-say-so() {
    : >|$COMPLETION_HITS
    zle complete-word
    print -n '<<completed>>'
}
zle -N complete-and-say-so
bindkey '^I' complete-and-say-so
print '<<set''up>>'
SETUP

TERM=xterm zpty typed zsh -f -i
zpty -w typed "source ${(q)work}/setup.zsh"
zpty -r typed seen '*<<setup>>*' || exit 1
for line; do
    zpty -w -n typed "$line"$'\t'
    zpty -r typed seen '*<<completed>>*' || exit 1
    cat $COMPLETION_HITS
    print
    zpty -w -n typed $'\C-u'
done
