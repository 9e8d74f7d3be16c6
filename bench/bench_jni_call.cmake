# One native call through each JNI bridge beside a direct call of the client library (a plain
# program printing a table; the virtual machine through the invocation API).
if(TARGET vantor_jni AND TARGET kelsid_jni AND TARGET vantor_client AND TARGET kelsid_client)
  add_executable(bench_jni_call ${CMAKE_CURRENT_LIST_DIR}/bench_jni_call.cpp)
  target_link_libraries(bench_jni_call PRIVATE pelvoria_core JNI::JVM ${CMAKE_DL_LIBS})
  target_include_directories(bench_jni_call PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(bench_jni_call PRIVATE PELVORIA_BUILD_DIR="${CMAKE_BINARY_DIR}"
    PELVORIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(bench_jni_call vantor_jni kelsid_jni vantor_client kelsid_client)
endif()
