# The JNI bridges libvantor-jni.so and libkelsid-jni.so, with the runtime they share. They need
# only the JDK's headers (jni.h): they never link a client library but load it from the working
# directory at every call. Built with hidden visibility and -Bsymbolic: a bridge exports its
# natives, wrappers and data, and its own calls never bind to a same-named export of another
# library (the wrappers bear the names of the client libraries' entries).
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME} AND EXISTS /usr/lib/jvm/java-17-openjdk-amd64)
  set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64)
endif()
find_package(JNI REQUIRED COMPONENTS JVM)

set(PELVORIA_BRIDGE_VISIBILITY -fvisibility=hidden -fvisibility-inlines-hidden)
file(GLOB JNI_COMMON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/jni/common/*.cpp)
# The units of the core a bridge compiles in: the masking of card numbers in its day log, and
# its lines formatted whole, masked, then cut.
add_library(pelvoria_jni_runtime STATIC ${JNI_COMMON_SOURCES}
  ${CMAKE_SOURCE_DIR}/src/base/CardMask.cpp ${CMAKE_SOURCE_DIR}/src/base/MaskedText.cpp)
target_include_directories(pelvoria_jni_runtime PUBLIC ${CMAKE_SOURCE_DIR} ${JNI_INCLUDE_DIRS}
  ${CMAKE_BINARY_DIR}/generated)
target_include_directories(pelvoria_jni_runtime PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(pelvoria_jni_runtime PRIVATE ${PELVORIA_BRIDGE_VISIBILITY})
target_link_libraries(pelvoria_jni_runtime PUBLIC ${CMAKE_DL_LIBS})

foreach(lib vantor kelsid)
  file(GLOB _bridge_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/jni/${lib}/*.cpp)
  add_library(${lib}_jni SHARED ${_bridge_sources})
  set_target_properties(${lib}_jni PROPERTIES OUTPUT_NAME ${lib}-jni PREFIX lib)
  target_compile_options(${lib}_jni PRIVATE ${PELVORIA_BRIDGE_VISIBILITY})
  # The sizes of the client libraries' outputs, shared with them (wire/FieldLimits.h).
  target_include_directories(${lib}_jni PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_options(${lib}_jni PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/jni/exports.map)
  set_target_properties(${lib}_jni PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/jni/exports.map)
  target_link_libraries(${lib}_jni PRIVATE pelvoria_jni_runtime)
endforeach()
