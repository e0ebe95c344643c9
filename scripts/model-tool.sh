# Shared by the scripts that run tavilo-model. Sourced, not run.

# build_model_tool ROOT BUILD_DIR: configures BUILD_DIR (Release) when it is not yet, builds
# tavilo-model there and sets `tool` to its path; fails when it was not built.
build_model_tool() {
    if [ ! -f "$2/CMakeCache.txt" ]; then
        cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$2" --target tavilo-model -j"$(nproc)"
    tool=$(find "$2" -type f -name tavilo-model -perm -u+x | head -n 1)
    if [ -z "$tool" ]; then
        echo "$(basename "$0"): tavilo-model was not built" >&2
        exit 1
    fi
}
