# Sourced by the scripts that run work side by side: the one bound on how many jobs they run at
# once. CMAKE_BUILD_PARALLEL_LEVEL, when set to a number, bounds the compiles (cmake --build hands
# it to ninja) and, through pelvoria_jobs, the tests CTest runs at once (test.sh), the clang-tidy
# processes (lint.sh) and the fuzz targets run at once (fuzz.sh). Unset, those run one per core,
# and the compiles as many as ninja chooses (cores + 2; 3 on 2 cores).

# Prints how many jobs to run at once: CMAKE_BUILD_PARALLEL_LEVEL when it is a positive number,
# else the number of cores.
pelvoria_jobs() {
  local bound="${CMAKE_BUILD_PARALLEL_LEVEL:-}"
  if [[ "$bound" =~ ^[1-9][0-9]*$ ]]; then
    printf '%s\n' "$bound"
  else
    nproc
  fi
}
