# vantor: program units (vantor_lib, linked by the tests too) and the server executable.
# The counting operator new/delete (VantorHeapAllocator.cpp) is linked into the executable
# only, and into its own test binary.
set(VANTOR_ALLOCATOR_SOURCE ${CMAKE_SOURCE_DIR}/src/vantor/setup/VantorHeapAllocator.cpp)
set(VANTOR_MAIN_SOURCE ${CMAKE_SOURCE_DIR}/src/vantor/vantor_main.cpp)
file(GLOB_RECURSE VANTOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/vantor/*.cpp)
list(REMOVE_ITEM VANTOR_SOURCES ${VANTOR_ALLOCATOR_SOURCE} ${VANTOR_MAIN_SOURCE})
if(VANTOR_SOURCES)
  add_library(vantor_lib STATIC ${VANTOR_SOURCES})
  target_link_libraries(vantor_lib PUBLIC pelvoria_core)
endif()
if(EXISTS ${VANTOR_MAIN_SOURCE})
  add_executable(vantor ${VANTOR_MAIN_SOURCE} ${VANTOR_ALLOCATOR_SOURCE})
  target_link_libraries(vantor PRIVATE vantor_lib)
endif()
