# The SDPA reader (sdpa/): a library of plain C++ (reader.cpp, to_problem.cpp)
# that the command line, the tests and the module oxsdpa use, and that module
# (sdpa/oxsdpa.cpp, the only file here that sees the host). Included from the
# top-level CMakeLists.txt, in its scope.
file(GLOB OX_SDPA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sdpa/*.cpp)
list(FILTER OX_SDPA_SOURCES EXCLUDE REGEX "/oxsdpa\\.cpp$")
ox_static_library(oxsdpa_reader ${OX_SDPA_SOURCES})
target_link_libraries(oxsdpa_reader PUBLIC oxcommon)

# The module: the reader and the two gateway files it uses (input views,
# output hand-over) are all its Octave build compiles; the reader's headers
# join the ones a change of which rebuilds the Octave modules.
file(GLOB OX_SDPA_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sdpa/*.h)
list(APPEND OX_HEADERS ${OX_SDPA_HEADERS})
ox_module(oxsdpa ${CMAKE_SOURCE_DIR}/sdpa/oxsdpa.cpp "oxsdpa_reader;oxgateway" ${CMAKE_SOURCE_DIR}/sdpa/reader.cpp
          ${CMAKE_SOURCE_DIR}/sdpa/to_problem.cpp
          ${CMAKE_SOURCE_DIR}/gateway/inputs.cpp ${CMAKE_SOURCE_DIR}/gateway/outputs.cpp)
