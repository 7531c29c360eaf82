# Shared by the project's scripts: configure and build one configuration of the tree.
# Usage: tandem_build DIR [cmake options...]; the targets to build come from $TANDEM_TARGETS
# (all when empty).
tandem_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tandem_jobs=${TANDEM_JOBS:-$(nproc)}

tandem_build() {
    local dir=$1
    shift
    cmake -S "$tandem_root" -B "$dir" -G Ninja "$@" >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$tandem_jobs" ${TANDEM_TARGETS:+--target $TANDEM_TARGETS}
}
