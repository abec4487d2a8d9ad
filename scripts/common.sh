# Shared by the scripts beside it: installing what is missing, and building.

set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs those of the given Debian packages that are not there yet.
install_packages() {
    local package missing=() admin=()
    for package in "$@"; do
        [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    # apt and dpkg talk at length even when told to be quiet; what they say is kept and shown only on failure.
    echo "Installing from Debian: ${missing[*]}" >&2
    ((EUID == 0)) || admin=(sudo)
    local log status=0
    log=$(mktemp)
    {
        "${admin[@]}" apt-get update -qq &&
            "${admin[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
                "${missing[@]}"
    } </dev/null >"$log" 2>&1 || status=$?
    ((status == 0)) || { cat "$log" >&2; echo "Could not install ${missing[*]}" >&2; }
    rm -f "$log"
    return "$status"
}

# build PRESET [TARGET...]: builds into build/PRESET. make is for the hosts that the README builds with CMake's default
# generator.
build() {
    local preset=$1
    shift
    install_packages g++ cmake ninja-build make pkgconf \
        libboost-dev libexempi-dev libexpat1-dev libtinyxml-dev zlib1g-dev libgtest-dev
    if [[ $preset == *clang ]]; then install_packages clang-14; fi
    cmake -S "$root" --preset "$preset" --log-level=WARNING >/dev/null
    cmake --build "$root/build/$preset" ${1:+--target "$@"} >&2
}

# checked PRESET: the preset that the tests and the lint build. In CI it is ci-PRESET, where warnings are errors, in a
# folder of its own: a CI run in a developer's tree leaves the developer's builds as they were.
checked() {
    if [[ ${CI:-} == true ]]; then echo "ci-$1"; else echo "$1"; fi
}
