# Fuzz targets (PELVORIA_FUZZ, clang): one executable per tests/fuzz/fuzz_<name>.cpp, built with
# the fuzzer's runtime, ASan and UBSan; each has its seed corpus in tests/fuzz/corpus/<name>/.
# scripts/fuzz.sh builds the target "fuzz" and runs every executable for a bounded time.

# Shared by the targets: a private working directory, a logger that drops its lines, the ENC_KEY
# form of a working key and what vantor's start-up unit defines (taken only when a target needs it).
add_library(pelvoria_fuzz_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FuzzHome.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/cipher_fixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/vantor_startup_globals.cpp)
target_include_directories(pelvoria_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(pelvoria_fuzz_support PUBLIC pelvoria_core)

add_custom_target(fuzz)

# pelvoria_add_fuzz(<name> SOURCES ... [LIBS ...])
#   An executable <name> in <build>/fuzz/ with LLVMFuzzerTestOneInput in its sources.
function(pelvoria_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${F_LIBS} pelvoria_fuzz_support pelvoria_core)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz ${name})
endfunction()

# A target that needs other sources or libraries has a line of its own here; every other
# tests/fuzz/fuzz_kelsid_*.cpp becomes a target linking kelsid's units, and every other
# tests/fuzz/fuzz_*.cpp one linking vantor's units and the client libraries.
pelvoria_add_fuzz(fuzz_client_answer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_client_answer.cpp LIBS pelvoria_client)
pelvoria_add_fuzz(fuzz_pinpad_splitter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_pinpad_splitter.cpp
  ${CMAKE_SOURCE_DIR}/tests/sim/pinpad_codec.cpp ${CMAKE_SOURCE_DIR}/tests/sim/pinpad_castles.cpp)
pelvoria_add_fuzz(fuzz_sealed_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sealed_text.cpp)
file(GLOB PELVORIA_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
foreach(source ${PELVORIA_FUZZ_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  if(TARGET ${name})
    continue()
  endif()
  if(name MATCHES "^fuzz_kelsid_")
    pelvoria_add_fuzz(${name} SOURCES ${source} LIBS kelsid_lib)
  else()
    pelvoria_add_fuzz(${name} SOURCES ${source} LIBS vantor_lib pelvoria_client)
  endif()
endforeach()
