# Tests of the JNI bridges. The bridges load their client library from the working directory at
# every call; the tests put a recording stand-in there (recording_client.cpp, one build per
# bridge) or the real library.
#   - Java checks: the test classes under java/ are compiled with javac and run with java, each
#     bridge in its own virtual machine, in the build-time working directory (the bridges' pathJNI).
#     Not in sanitizer trees: an instrumented bridge cannot be loaded by the plain java launcher.
#   - test_bridge_memory: a program that starts a virtual machine through the invocation API and
#     drives the natives with short, empty and null arrays in its own working directory; in the
#     sanitizer trees it is what runs the bridge code under ASan and UBSan.
#   - test_jni_payment_road: Java through libkelsid-jni and the real libkelsid to the kelsid
#     program and the PIN pad emulator.
if(NOT TARGET vantor_jni OR NOT TARGET kelsid_jni)
  return()
endif()
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)

foreach(half vantor kelsid)
  string(TOUPPER ${half} _up)
  add_library(recording_${half} SHARED ${CMAKE_CURRENT_LIST_DIR}/recording_client.cpp)
  target_compile_definitions(recording_${half} PRIVATE RECORDING_${_up})
  target_include_directories(recording_${half} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(recording_${half} PRIVATE -fvisibility=hidden)
  target_link_libraries(recording_${half} PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(recording_${half} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # A unique symbol would keep the library loaded after the bridge unloads it.
  add_custom_command(TARGET recording_${half} POST_BUILD
    COMMAND bash -c "! readelf -Ws $<TARGET_FILE:recording_${half}> | grep -q UNIQUE"
    COMMENT "Checking that recording_${half} can be unloaded" VERBATIM)

  set(_classes ${CMAKE_BINARY_DIR}/tests/jni-classes/${half})
  file(GLOB_RECURSE _java_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/java/common/*.java
    ${CMAKE_CURRENT_LIST_DIR}/java/${half}/*.java)
  add_custom_command(OUTPUT ${_classes}/compiled.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_classes}
    COMMAND ${Java_JAVAC_EXECUTABLE} -Xlint:all -Werror -d ${_classes} ${_java_sources}
    COMMAND ${CMAKE_COMMAND} -E touch ${_classes}/compiled.stamp
    DEPENDS ${_java_sources} COMMENT "Compiling the Java classes of the ${half} bridge checks")
  add_custom_target(jni_java_${half} ALL DEPENDS ${_classes}/compiled.stamp)
  set(PELVORIA_JNI_CLASSES_${_up} ${_classes})
endforeach()

# The wrapper tables against the client libraries' declarations (a build step, no test).
add_library(jni_wrapper_signatures OBJECT ${CMAKE_CURRENT_LIST_DIR}/wrapper_signatures_vantor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wrapper_signatures_kelsid.cpp)
target_include_directories(jni_wrapper_signatures PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(recording_vantor jni_wrapper_signatures)

if(NOT PELVORIA_SANITIZE)
  # One virtual machine per test: kelsid's LibPelvoria, and each class of libvantor-jni.
  foreach(_run IN ITEMS "kelsid|kelsid|KelsidBridgeCheck|-" "vantor_ricariche|vantor|VantorBridgeCheck|Ricariche"
      "vantor_giftcard|vantor|VantorBridgeCheck|GiftCard" "vantor_pelvoria|vantor|VantorBridgeCheck|Pelvoria")
    string(REPLACE "|" ";" _run "${_run}")
    list(GET _run 0 _name)
    list(GET _run 1 _half)
    list(GET _run 2 _main)
    list(GET _run 3 _class)
    string(TOUPPER ${_half} _up)
    if(_half STREQUAL "vantor")
      set(_other kelsid)
    else()
      set(_other vantor)
    endif()
    add_test(NAME jni_${_name}_bridge_in_java
      COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni -cp ${PELVORIA_JNI_CLASSES_${_up}}
        bridgecheck.${_main} $<TARGET_FILE:${_half}_jni>
        $<TARGET_FILE:recording_${_half}> $<TARGET_FILE:recording_${_other}> ${PELVORIA_HOME} ${_class})
    set_tests_properties(jni_${_name}_bridge_in_java PROPERTIES RESOURCE_LOCK pelvoria_home
      TIMEOUT 300 FAIL_REGULAR_EXPRESSION "FAIL |WARNING in native method")
  endforeach()
endif()

# The invocation-API driver. Its own working directory; exports its symbols (-rdynamic) so that
# a bridge that bound its calls to the process's names would be caught. The virtual machine is
# never destroyed and handles SIGSEGV itself: no leak check, and the sanitizer leaves SIGSEGV.
add_executable(test_bridge_memory ${CMAKE_CURRENT_LIST_DIR}/test_bridge_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jvm_driver.cpp)
set_target_properties(test_bridge_memory PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  ENABLE_EXPORTS ON)
target_link_libraries(test_bridge_memory PRIVATE pelvoria_testsupport pelvoria_core pelvoria_own_home
  GTest::gtest GTest::gtest_main JNI::JVM ${CMAKE_DL_LIBS})
add_dependencies(test_bridge_memory vantor_jni kelsid_jni recording_vantor recording_kelsid)
gtest_discover_tests(test_bridge_memory DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  PROPERTIES TIMEOUT 300 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1")

# The query natives through the real client libraries against a fake server on the fixed
# ports, in an invocation-API virtual machine (also in the sanitizer trees): answers that do not
# fit their Java arrays, missing arrays, answers the libraries refuse, every output at the
# longest its library writes. A native's buffer one byte short of that takes only the library's
# terminator past its end: in the plain tree glibc's heap check, linked in and turned on, aborts
# the test when that buffer is freed; in the sanitizer trees the sanitizer reports the write.
set(_heap_check "")
if(NOT PELVORIA_SANITIZE)
  find_library(PELVORIA_MALLOC_DEBUG NAMES libc_malloc_debug.so.0 c_malloc_debug)
  if(PELVORIA_MALLOC_DEBUG)
    set(_heap_check ${PELVORIA_MALLOC_DEBUG} ENVIRONMENT GLIBC_TUNABLES=glibc.malloc.check=3)
  endif()
endif()
pelvoria_add_test(test_jni_answer_fit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_jni_answer_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jvm_driver.cpp SHARED_HOME LOCK pelvoria_home LABELS tsan
  LIBS JNI::JVM ${CMAKE_DL_LIBS} ${_heap_check})
add_dependencies(test_jni_answer_fit vantor_jni kelsid_jni vantor_client kelsid_client)

# The bridges' day log lines, written by the runtime they share.
pelvoria_add_test(test_bridge_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bridge_log.cpp
  LIBS pelvoria_jni_runtime)

# The card-payment road from Java (plain trees only, as the Java checks).
if(NOT PELVORIA_SANITIZE AND TARGET kelsid AND TARGET kelsid_client)
  pelvoria_add_test(test_jni_payment_road SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_jni_payment_road.cpp
    LIBS kelsid_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
  target_compile_definitions(test_jni_payment_road PRIVATE PELVORIA_JAVA="${Java_JAVA_EXECUTABLE}"
    PELVORIA_JNI_KELSID_CLASSES="${PELVORIA_JNI_CLASSES_KELSID}")
  pelvoria_test_starts(test_jni_payment_road kelsid)
  add_dependencies(test_jni_payment_road kelsid_client kelsid_jni jni_java_kelsid)
endif()

# The client libraries and the bridges bind their own calls inside themselves.
add_test(NAME libraries_bind_their_own_calls
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_own_binding.sh $<TARGET_FILE:vantor_client>
    $<TARGET_FILE:kelsid_client> $<TARGET_FILE:vantor_jni> $<TARGET_FILE:kelsid_jni>)

# The utility road from Java: a gift-card balance and a PIN sale (plain trees only).
if(NOT PELVORIA_SANITIZE AND TARGET vantor AND TARGET vantor_client)
  pelvoria_add_test(test_jni_vantor_road SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_jni_vantor_road.cpp
    LIBS OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
  target_compile_definitions(test_jni_vantor_road PRIVATE PELVORIA_JAVA="${Java_JAVA_EXECUTABLE}"
    PELVORIA_JNI_VANTOR_CLASSES="${PELVORIA_JNI_CLASSES_VANTOR}")
  pelvoria_test_starts(test_jni_vantor_road vantor)
  add_dependencies(test_jni_vantor_road vantor_client vantor_jni jni_java_vantor)
endif()

# Every native of both bridges from a Java thread with little stack left, through the real
# client libraries (plain trees only).
if(NOT PELVORIA_SANITIZE AND TARGET vantor_client AND TARGET kelsid_client)
  pelvoria_add_test(test_jni_little_stack SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_jni_little_stack.cpp
    SHARED_HOME LOCK pelvoria_home)
  pelvoria_test_uses_regex(test_jni_little_stack)
  target_compile_definitions(test_jni_little_stack PRIVATE PELVORIA_JAVA="${Java_JAVA_EXECUTABLE}"
    PELVORIA_JNI_VANTOR_CLASSES="${PELVORIA_JNI_CLASSES_VANTOR}"
    PELVORIA_JNI_KELSID_CLASSES="${PELVORIA_JNI_CLASSES_KELSID}")
  add_dependencies(test_jni_little_stack vantor_client kelsid_client vantor_jni kelsid_jni
    jni_java_vantor jni_java_kelsid)
endif()

# The install of the six deliverables, and the servers started from the installed copies.
pelvoria_add_test(test_install SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_install.cpp
  SHARED_HOME LOCK pelvoria_home)
target_compile_definitions(test_install PRIVATE PELVORIA_CMAKE="${CMAKE_COMMAND}")
add_dependencies(test_install vantor kelsid vantor_client kelsid_client vantor_jni kelsid_jni)
