# What fish's completion offers for the end of each LINE, one a line (a word, a tab and
# its description), each LINE's followed by an empty line; COMPLETION_DIR comes first among
# the directories fish loads completions from.
#   fish complete.fish COMPLETION_DIR LINE...
set -p fish_complete_path $argv[1]
for line in $argv[2..]
    complete -C $line
    echo
end
