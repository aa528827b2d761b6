# The solver core (sdp/): a library of plain C++ on the kernels of core/ and
# barriers/, and its entry points: the MEX gateway oxsdp (sdp/oxsdp.cpp, the
# only file here that sees the host) and the command line build/oxsdp
# (sdp/oxsdp_main.cpp, with the SDPA reader of sdpa/). Included from the
# top-level CMakeLists.txt, in its scope.
file(GLOB OX_SOLVER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sdp/*.cpp)
list(FILTER OX_SOLVER_SOURCES EXCLUDE REGEX "/oxsdp(_main)?\\.cpp$")
if(OX_SOLVER_SOURCES)
  ox_static_library(oxsolver ${OX_SOLVER_SOURCES})
  target_link_libraries(oxsolver PUBLIC oxcore_kernels oxbarrier_kernels)
endif()

if(OX_SOLVER_SOURCES AND EXISTS ${CMAKE_SOURCE_DIR}/sdp/oxsdp.cpp)
  # Octave's build compiles every source it needs: the core's, the kernels'
  # of core/ and barriers/ and the common ones.
  ox_module(oxsdp ${CMAKE_SOURCE_DIR}/sdp/oxsdp.cpp "oxsolver;oxgateway" ${OX_SOLVER_SOURCES} ${core_kernels}
            ${barrier_kernels} ${OX_COMMON_SOURCES} ${OX_GATEWAY_SOURCES})
endif()

if(OX_SOLVER_SOURCES AND TARGET oxsdpa_reader AND EXISTS ${CMAKE_SOURCE_DIR}/sdp/oxsdp_main.cpp)
  add_executable(oxsdp_cli ${CMAKE_SOURCE_DIR}/sdp/oxsdp_main.cpp)
  target_link_libraries(oxsdp_cli PRIVATE oxsolver oxsdpa_reader)
  set_target_properties(oxsdp_cli PROPERTIES OUTPUT_NAME oxsdp RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_compile_definitions(oxsdp_cli PRIVATE OX_VERSION="${PROJECT_VERSION}")
endif()

# The C++ example that embeds the solver (examples/cpp/).
if(OX_SOLVER_SOURCES AND EXISTS ${CMAKE_SOURCE_DIR}/examples/cpp/build.cmake)
  include(${CMAKE_SOURCE_DIR}/examples/cpp/build.cmake)
endif()
