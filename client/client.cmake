# Client libraries: libvantor.so and libkelsid.so, with the client runtime they share.
# Everything is built with hidden visibility: a library exports only the names its units mark
# with PELVORIA_CLIENT_EXPORT, and nothing of the static libraries it links.
file(GLOB CLIENT_COMMON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/client/common/*.cpp)
file(GLOB LIBVANTOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/client/vantor/*.cpp)
file(GLOB LIBKELSID_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/client/kelsid/*.cpp)
set(PELVORIA_CLIENT_VISIBILITY -fvisibility=hidden -fvisibility-inlines-hidden)
if(CLIENT_COMMON_SOURCES)
  add_library(pelvoria_client STATIC ${CLIENT_COMMON_SOURCES})
  target_include_directories(pelvoria_client PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(pelvoria_client PRIVATE ${PELVORIA_CLIENT_VISIBILITY})
  target_link_libraries(pelvoria_client PUBLIC pelvoria_core)
endif()
foreach(lib vantor kelsid)
  string(TOUPPER ${lib} _up)
  if(LIB${_up}_SOURCES)
    add_library(${lib}_client SHARED ${LIB${_up}_SOURCES})
    set_target_properties(${lib}_client PROPERTIES OUTPUT_NAME ${lib} PREFIX lib)
    target_compile_options(${lib}_client PRIVATE ${PELVORIA_CLIENT_VISIBILITY})
    # -Bsymbolic-functions: the library's own calls bind inside it, never to a same-named
    # function of a JNI bridge or a host loaded before it; its data stays overridable.
    target_link_options(${lib}_client PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic-functions)
    target_link_libraries(${lib}_client PRIVATE pelvoria_client)
  endif()
endforeach()
