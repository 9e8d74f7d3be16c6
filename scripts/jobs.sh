# Sourced by the scripts that run work side by side: the one bound on how many jobs they run at
# once. CMAKE_BUILD_PARALLEL_LEVEL, when set to a number, bounds the compiles (cmake --build hands
# it to ninja) and, through pelvoria_jobs, the clang-tidy processes (lint.sh), the fuzz targets run
# at once (fuzz.sh) and the tests CTest runs at once (test.sh; half as many again in the plain
# tree, pelvoria_test_jobs). Unset, those run one per core (the plain tree's tests 1.5 per core),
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

# Prints how many tests test.sh runs at once: half as many again as pelvoria_jobs (rounded up),
# since most tests spend their time waiting on sockets, time-outs and the programs they start,
# not on a core.
pelvoria_test_jobs() {
  local jobs
  jobs="$(pelvoria_jobs)"
  printf '%s\n' $(((3 * jobs + 1) / 2))
}
