# Sums the edges that libFuzzer's -print_coverage lists, for each folder of src/, over all the targets' reports given:
# a function counts with the most edges that any target reached in it.
$1 ~ /^(UN)?COVERED_FUNC:$/ {
    split($5, edges, "/")
    file = $NF
    sub(/:[0-9]+$/, "", file)
    if (file !~ /\/src\//) next
    sub(/.*\/src\//, "", file)
    folder = file
    sub(/\/[^\/]*$/, "", folder)
    if (folder == file) folder = "."
    name = $0
    sub(/.*edges: [0-9]+\/[0-9]+ /, "", name)
    if (!(name in total)) {
        total[name] = edges[2]
        home[name] = folder
    }
    if (edges[1] > reached[name]) reached[name] = edges[1]
}
END {
    for (name in total) {
        folderTotal[home[name]] += total[name]
        folderReached[home[name]] += reached[name]
    }
    print "Edges reached in src/"
    for (folder in folderTotal) {
        printf "  %-26s %6d of %6d %4d %%\n", folder, folderReached[folder], folderTotal[folder],
            100 * folderReached[folder] / folderTotal[folder] | "sort"
    }
    close("sort")
}
